# The skin package: a ZIP archive in memory read by the toolkit's resource manager.
if(QUILLOR_FUZZ_STANDALONE)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QUILLOR_FUZZ_SKIN_DEPS REQUIRED IMPORTED_TARGET libzip pugixml)
endif()
quillor_add_fuzz_target(NAME skin_package
  SOURCES skin_package_fuzzer.cc
          ${QUILLOR_SOURCE_DIR}/src/base/atexitmanager.cc
          ${QUILLOR_SOURCE_DIR}/src/resourceloader.cc
          ${QUILLOR_SOURCE_DIR}/src/ui/resourcemanager.cc
          ${QUILLOR_SOURCE_DIR}/src/ui/uiutil.cc
  LIBS quillor_fuzz_base PkgConfig::QUILLOR_FUZZ_SKIN_DEPS
  DICT skin_package.dict)
