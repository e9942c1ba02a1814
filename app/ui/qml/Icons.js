.pragma library

// Code points of the Material Icons the screen uses, by standard name, as the icon font
// package lists them.
var codes = {
    "bluetooth": "\ue1a7",
    "call_made": "\ue0b2",
    "call_received": "\ue0b5",
    "close": "\ue5cd",
    "computer": "\ue30a",
    "desktop_mac": "\ue30b",
    "devices": "\ue1b1",
    "dns": "\ue875",
    "folder_open": "\ue2c8",
    "laptop_windows": "\ue321",
    "near_me": "\ue569",
    "pause": "\ue034",
    "phone_android": "\ue324",
    "play_arrow": "\ue037",
    "radar": "\uf04e",
    "upload_file": "\ue9fc",
    "wifi": "\ue63e",
    "wifi_tethering": "\ue1e2"
};
