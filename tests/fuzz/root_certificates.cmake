# The trust anchors of the transfer layer: PEM text read into a certificate store.
if(QUILLOR_FUZZ_STANDALONE)
  find_package(OpenSSL REQUIRED)
  find_package(CURL REQUIRED)
endif()
quillor_add_fuzz_target(NAME root_certificates
  SOURCES root_certificates_fuzzer.cc ${QUILLOR_SOURCE_DIR}/src/http/rootcertificate.cc
  LIBS OpenSSL::SSL OpenSSL::Crypto CURL::libcurl
  DICT root_certificates.dict)
