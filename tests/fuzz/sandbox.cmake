# The stand-in service: a whole request (head, form and multipart bodies, the service's answer and
# request record), its fault specifications, and its state files.
if(QUILLOR_FUZZ_STANDALONE)
  find_package(OpenSSL REQUIRED)
  find_package(ZLIB REQUIRED)
  pkg_check_modules(QUILLOR_FUZZ_SANDBOX_DEPS REQUIRED IMPORTED_TARGET cpp-httplib libzip)
  set(quillor_fuzz_sandbox_dir ${QUILLOR_SOURCE_DIR}/tools/sandbox)
  add_library(quillor_fuzz_sandbox STATIC
    ${quillor_fuzz_sandbox_dir}/atomicfile.cc
    ${quillor_fuzz_sandbox_dir}/describerequest.cc
    ${quillor_fuzz_sandbox_dir}/faultplan.cc
    ${quillor_fuzz_sandbox_dir}/requestrecord.cc
    ${quillor_fuzz_sandbox_dir}/sandboxservice.cc
    ${quillor_fuzz_sandbox_dir}/sandboxstate.cc
    ${quillor_fuzz_sandbox_dir}/savearchive.cc
    ${quillor_fuzz_sandbox_dir}/wireutil.cc)
  target_include_directories(quillor_fuzz_sandbox PUBLIC ${quillor_fuzz_sandbox_dir})
  target_link_libraries(quillor_fuzz_sandbox PUBLIC quillor_fuzz_base quillor_fuzz_support
    PkgConfig::QUILLOR_FUZZ_SANDBOX_DEPS OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB)
endif()

quillor_add_fuzz_target(NAME sandbox_request
  SOURCES sandbox_request_fuzzer.cc
  LIBS quillor_fuzz_sandbox
  DICT sandbox_request.dict)

quillor_add_fuzz_target(NAME sandbox_faults
  SOURCES sandbox_faults_fuzzer.cc
  LIBS quillor_fuzz_sandbox
  DICT sandbox_faults.dict)

quillor_add_fuzz_target(NAME sandbox_state
  SOURCES sandbox_state_fuzzer.cc
  LIBS quillor_fuzz_sandbox
  DICT sandbox_state.dict)
