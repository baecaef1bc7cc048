# SVG drawings read by the renderer over our own canvas (the skin's pictures where no SVG library
# is at hand), and SVG path data alone.
if(QUILLOR_FUZZ_STANDALONE)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QUILLOR_FUZZ_SVG_DEPS REQUIRED IMPORTED_TARGET
                    cairo pangocairo librsvg-2.0 pugixml glib-2.0)
  set(quillor_fuzz_svg_libs quillor_fuzz_base PkgConfig::QUILLOR_FUZZ_SVG_DEPS)
endif()
# The Cairo drawing layer (the image and canvas files the renderer draws with).
file(GLOB quillor_fuzz_svg_gfx_sources CONFIGURE_DEPENDS ${QUILLOR_SOURCE_DIR}/src/gfx/*.cc)
list(FILTER quillor_fuzz_svg_gfx_sources EXCLUDE REGEX "_(d2d|win)\\.cc$")
quillor_add_fuzz_target(NAME svg_drawing
  SOURCES svg_drawing_fuzzer.cc ${quillor_fuzz_svg_gfx_sources}
  LIBS ${quillor_fuzz_svg_libs}
  DICT svg_drawing.dict)
