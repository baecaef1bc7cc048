# The service addresses: the production hosts of both editions, the purchase pages and the test
# host's default. Set them for a customer build, e.g.
#   cmake -DQUILLOR_GLOBAL_SERVICE_HOST=https://control.example.net/ ...
# The defaults are placeholders under ".invalid", which never resolves.
set(QUILLOR_GLOBAL_SERVICE_HOST "https://global-control.service.invalid/" CACHE STRING
  "Base address of the Global edition's control service (ends with a slash)")
set(QUILLOR_CHINA_SERVICE_HOST "https://china-control.service.invalid/" CACHE STRING
  "Base address of the China edition's control service (ends with a slash)")
set(QUILLOR_GLOBAL_PURCHASE_PAGE
  "https://www.global-shop.service.invalid/en/game-servers/palworld-checkout/" CACHE STRING
  "The Global edition's purchase (checkout) page")
set(QUILLOR_CHINA_PURCHASE_PAGE "https://www.china-shop.service.invalid/topic/A00000006"
  CACHE STRING "The China edition's purchase (topic) page")
set(QUILLOR_DEFAULT_TEST_HOST "https://localhost:47443/" CACHE STRING
  "Base address of the test service when QUILLOR_TEST_HOST is not set (ends with a slash)")

foreach(_address QUILLOR_GLOBAL_SERVICE_HOST QUILLOR_CHINA_SERVICE_HOST QUILLOR_DEFAULT_TEST_HOST)
  if(NOT ${_address} MATCHES "^https://[^/\"\\\\]+/$")
    message(FATAL_ERROR "${_address} must be https://<host>/ with a final slash, not '${${_address}}'")
  endif()
endforeach()
foreach(_page QUILLOR_GLOBAL_PURCHASE_PAGE QUILLOR_CHINA_PURCHASE_PAGE)
  if(NOT ${_page} MATCHES "^https://[^\"\\\\]+$")
    message(FATAL_ERROR "${_page} must be an https:// address, not '${${_page}}'")
  endif()
endforeach()

add_library(quillor_serviceaddresses STATIC ${PROJECT_SOURCE_DIR}/src/serviceaddresses.cc)
target_include_directories(quillor_serviceaddresses PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(quillor_serviceaddresses PUBLIC quillor_identity quillor_base)
target_compile_definitions(quillor_serviceaddresses
  PRIVATE
    QUILLOR_GLOBAL_SERVICE_HOST="${QUILLOR_GLOBAL_SERVICE_HOST}"
    QUILLOR_CHINA_SERVICE_HOST="${QUILLOR_CHINA_SERVICE_HOST}"
    QUILLOR_GLOBAL_PURCHASE_PAGE="${QUILLOR_GLOBAL_PURCHASE_PAGE}"
    QUILLOR_CHINA_PURCHASE_PAGE="${QUILLOR_CHINA_PURCHASE_PAGE}"
    QUILLOR_DEFAULT_TEST_HOST="${QUILLOR_DEFAULT_TEST_HOST}")
