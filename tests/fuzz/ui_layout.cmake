# The layout builder (with layout and painting of what it builds), the image descriptor parser
# and the attribute colour and number parsers.
if(QUILLOR_FUZZ_STANDALONE)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QUILLOR_FUZZ_UI_DEPS REQUIRED IMPORTED_TARGET
                    cairo pangocairo librsvg-2.0 libzip pugixml glib-2.0)
  set(quillor_fuzz_ui_libs quillor_fuzz_base PkgConfig::QUILLOR_FUZZ_UI_DEPS)
endif()
file(GLOB quillor_fuzz_ui_sources CONFIGURE_DEPENDS ${QUILLOR_SOURCE_DIR}/src/ui/*.cc)
# The toolkit without the desktop's window host and folder picker, as quillor_ui.
list(FILTER quillor_fuzz_ui_sources EXCLUDE
     REGEX "/(desktopwindowhost|gtk[^/]*|[^/]*_gtk|[^/]*_win|win32[^/]*)\\.cc$")
file(GLOB quillor_fuzz_gfx_sources CONFIGURE_DEPENDS ${QUILLOR_SOURCE_DIR}/src/gfx/*.cc)
# The Windows files (Direct2D, DirectWrite, WIC) are not for this build.
list(FILTER quillor_fuzz_gfx_sources EXCLUDE REGEX "_(d2d|win)\\.cc$")

quillor_add_fuzz_target(NAME ui_layout_builder
  SOURCES ui_layout_builder_fuzzer.cc ${quillor_fuzz_ui_sources} ${quillor_fuzz_gfx_sources}
  LIBS ${quillor_fuzz_ui_libs})

quillor_add_fuzz_target(NAME ui_image_descriptor
  SOURCES ui_layout_parsers_fuzzer.cc ${QUILLOR_SOURCE_DIR}/src/ui/imagedescriptor.cc
          ${QUILLOR_SOURCE_DIR}/src/ui/uiutil.cc)
if(QUILLOR_FUZZ_STANDALONE)
  target_compile_definitions(ui_image_descriptor PRIVATE QUILLOR_FUZZ_IMAGE_DESCRIPTOR)
endif()

quillor_add_fuzz_target(NAME ui_color_parser
  SOURCES ui_layout_parsers_fuzzer.cc ${QUILLOR_SOURCE_DIR}/src/ui/uiutil.cc)
