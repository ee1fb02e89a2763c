#pragma once

// How a text names a setting: by the window's field label ("Usuario"), or by its config.ini key
// and file (utilisateur, for --headless and --once). Every layer that words advice may take it.
enum class SettingNaming { WindowFields, ConfigKeys };
