#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "tool_edit_pal_server/worldsettingsstore.h"

// The world settings of a dedicated server installed on this computer, which a user who moves it
// to the rented server starts from when the local settings copy holds none.
//
// The game writes its settings file in a richer form than the settings store carries: quoted
// strings may hold commas ("My, Server"), and some values are parenthesised lists
// ((Steam,Xbox,PS5)). This reader keeps both whole, so a value is never cut at a comma inside
// them, takes only the keys the settings form knows, and leaves out, with a warning that names
// the key (never the value), any value the store could not carry back exactly. Nothing it cannot
// represent exactly is therefore ever sent.
//
// These calls read files only and keep nothing; the window calls them on the UI thread at start.

// The settings files of the dedicated-server installs found through the Steam libraries
// ("PalServer", in their order), each install's Pal/Saved/Config/LinuxServer/PalWorldSettings.ini
// before its WindowsServer one (every name matched without regard to case). Only files that exist.
std::vector<std::filesystem::path> FindLocalServerSettingsFiles();

using KnownSettingsKey = std::function<bool(std::string_view key)>;

// The pairs of the OptionSettings value in the section [/Script/Pal.PalGameWorldSettings] of a
// settings file's text (LF or CR LF, other sections around it), in file order, for the keys that
// `is_known_key` accepts. `source` names the file in the warnings.
std::vector<WorldSettingsStore::Pair> ReadGameWorldSettings(std::string_view file_text,
                                                            const KnownSettingsKey& is_known_key,
                                                            std::string_view source);

// Sets in `store` the pairs ReadGameWorldSettings takes from the first of
// FindLocalServerSettingsFiles that yields any (a server that never ran has an empty file). True
// when at least one was set.
bool SeedFromLocalServer(WorldSettingsStore* store, const KnownSettingsKey& is_known_key);
