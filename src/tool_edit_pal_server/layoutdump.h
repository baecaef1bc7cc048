#pragma once

#include <ostream>
#include <string>

// `quillor --dump-layout [PERCENT]`: the control panel laid out without a display, for skin
// authors and tests. Prints, one JSON object a line, every named control's name, class,
// rectangle relative to the window (pixels at the given scale) and visibility: first for page 0,
// then page 1, then with each overlay shown in turn on page 1. Lines read
//   {"view":"page0","name":"token_edit","class":"RichEditUI","x":128,"y":295,"width":340,"height":30,"visible":true}
// The skin package and the custom controls must be loaded and registered. False, with `error`
// naming the layout file and element, when the layout cannot be built.
bool DumpWindowLayout(int percent, std::ostream& out, std::string* error);

// The overlays of the window, in the order the dump shows them.
inline constexpr const char* kWindowOverlays[] = {
    "loading_layout_v",       "common_loading",  "popwarning_layout", "save_setting_host",
    "choose_local_path_host", "save_empty_host", "rollback_host",     "floating_text"};
