# The address files an install writes: the INI reader and the address checks.
quillor_add_fuzz_target(NAME service_addresses
  SOURCES service_addresses_fuzzer.cc ${QUILLOR_SOURCE_DIR}/src/serviceaddresses.cc
  LIBS quillor_fuzz_base)
if(QUILLOR_FUZZ_STANDALONE)
  # The build settings the file overrides; placeholders do here.
  target_compile_definitions(service_addresses PRIVATE
    QUILLOR_GLOBAL_SERVICE_HOST="https://global.invalid/"
    QUILLOR_CHINA_SERVICE_HOST="https://china.invalid/"
    QUILLOR_GLOBAL_PURCHASE_PAGE="https://shop.invalid/"
    QUILLOR_CHINA_PURCHASE_PAGE="https://shop.invalid/cn"
    QUILLOR_DEFAULT_TEST_HOST="https://localhost:47443/")
endif()
