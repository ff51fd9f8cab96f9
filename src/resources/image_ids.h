// The built-in pictures by what they show: the numbers GetBuiltinImage and quorvBuiltinBitmap take.
// tools/images/make_images.py draws them in this numbering; a new picture is named here.
#pragma once

#include <cstdint>

// A button's pictures are a run of numbers: its normal look first, then the look while pressed,
// the look under the pointer and, for an on/off switch, the look while on.
constexpr int32_t QUORV_IMAGE_PRESSED = 1;
constexpr int32_t QUORV_IMAGE_HOVER = 2;
constexpr int32_t QUORV_IMAGE_ON = 3;
// The large (32-pixel) buttons repeat the small (24-pixel) buttons' runs this many numbers later.
constexpr int32_t QUORV_IMAGE_LARGE = 97;

// The first number of a small button's run, or of the large button's run that matches it.
constexpr int32_t QuorvButtonImages(int32_t smallRun, bool small)
{
    return small ? smallRun : smallRun + QUORV_IMAGE_LARGE;
}

enum quorvImageId : int32_t
{
    // 16-pixel icons: a device's state lamp.
    QUORV_IMAGE_STATE_MONITOR_ACTIVE = 0,
    QUORV_IMAGE_STATE_ACTIVE = 1,
    QUORV_IMAGE_STATE_UNKNOWN = 2,
    QUORV_IMAGE_STATE_TEMPORARILY_DISABLED = 3,
    QUORV_IMAGE_STATE_DISABLED = 4,
    QUORV_IMAGE_STATE_PASSIVE = 5,
    // 16-pixel icons: filters, network issues and pane layouts.
    QUORV_IMAGE_RESET_FILTER = 6,
    QUORV_IMAGE_DIVERSE_DELAY_MECHANISMS = 7,
    QUORV_IMAGE_MASTER_CHANGEOVER = 8,
    QUORV_IMAGE_LIST_LIMIT = 9,
    QUORV_IMAGE_MULTIPLE_MASTERS = 10,
    QUORV_IMAGE_SPLIT_EVEN = 11,
    QUORV_IMAGE_WIDEN_RIGHT_PANE = 12,
    QUORV_IMAGE_WIDEN_LEFT_PANE = 13,
    QUORV_IMAGE_DIVERSE_ANNOUNCE_INTERVALS = 14,

    // Small buttons, the first number of each run (on/off switches have four pictures).
    QUORV_IMAGE_NEXT_ANNOUNCE_BUTTON = 15,
    QUORV_IMAGE_APPLY_BUTTON = 18,
    QUORV_IMAGE_AUTO_JUMP_SWITCH = 21,
    QUORV_IMAGE_NEXT_SAME_TYPE_BUTTON = 25,
    QUORV_IMAGE_PREVIOUS_SAME_TYPE_BUTTON = 28,
    QUORV_IMAGE_DISCARD_BUTTON = 31,
    QUORV_IMAGE_NEXT_RESPONSE_BUTTON = 34,
    QUORV_IMAGE_NEXT_FOLLOW_UP_BUTTON = 37,
    QUORV_IMAGE_FILTER_BUTTON = 40,
    QUORV_IMAGE_PREFERENCES_BUTTON = 43,
    QUORV_IMAGE_IMPORT_KEY_BUTTON = 46,
    QUORV_IMAGE_AUTO_SCROLL_SWITCH = 49,
    QUORV_IMAGE_COLOUR_RULES_BUTTON = 53,
    QUORV_IMAGE_PAUSE_BUTTON = 56,
    QUORV_IMAGE_RESUME_BUTTON = 59,
    QUORV_IMAGE_SECOND_SCREEN_BUTTON = 62,
    QUORV_IMAGE_NEXT_REQUEST_BUTTON = 65,
    QUORV_IMAGE_MASTER_MONITOR_BUTTON = 68,
    QUORV_IMAGE_SLOWER_UPDATE_BUTTON = 71,
    QUORV_IMAGE_FASTER_UPDATE_BUTTON = 74,
    QUORV_IMAGE_CLEAR_CAPTURE_BUTTON = 77,
    QUORV_IMAGE_NEXT_SYNC_BUTTON = 80,
    QUORV_IMAGE_SAVE_BUTTON = 83,
    QUORV_IMAGE_DELETE_DEVICE_BUTTON = 86,
    QUORV_IMAGE_EDIT_DEVICE_BUTTON = 89,
    QUORV_IMAGE_AUTO_DELETE_SWITCH = 92,
    QUORV_IMAGE_SHORTER_INACTIVITY_BUTTON = 96,
    QUORV_IMAGE_LONGER_INACTIVITY_BUTTON = 99,
    QUORV_IMAGE_HIDE_BUTTON = 102,
    QUORV_IMAGE_DETACH_BUTTON = 105,
    QUORV_IMAGE_EMBED_BUTTON = 108,
    // 112 to 207: the large buttons (see QUORV_IMAGE_LARGE).

    // Status area, 32 and 48 pixels; the window and tray icons.
    QUORV_IMAGE_MESSAGES = 111,
    QUORV_IMAGE_WINDOW_ICON = 208,
    QUORV_IMAGE_AUTH_VALID = 209,
    QUORV_IMAGE_AUTH_INVALID = 210,
    QUORV_IMAGE_AUTH_UNKNOWN_KEY = 211,
    QUORV_IMAGE_MEMORY_CHIP = 212,
    QUORV_IMAGE_DEVICES = 213,
    QUORV_IMAGE_MEMORY_GREEN = 214,
    QUORV_IMAGE_MEMORY_RED = 215,
    QUORV_IMAGE_MEMORY_YELLOW = 216,
    QUORV_IMAGE_MESSAGES_WIDE = 217,
    QUORV_IMAGE_MEMORY_CHIP_WIDE = 218,
    QUORV_IMAGE_DEVICES_WIDE = 219,
    QUORV_IMAGE_MEMORY_GREEN_WIDE = 220,
    QUORV_IMAGE_MEMORY_RED_WIDE = 221,
    QUORV_IMAGE_MEMORY_YELLOW_WIDE = 222,
    QUORV_IMAGE_PRODUCT_ICON = 223,

    // 128-pixel vendor tiles, one a vendor in the order of the vendor prefixes, then pictures.
    QUORV_IMAGE_FIRST_VENDOR_TILE = 224,
    QUORV_IMAGE_DEFAULT_DEVICE = 253,
    QUORV_IMAGE_NO_DEVICE_SELECTED = 254,
    QUORV_IMAGE_ABOUT = 255,
    QUORV_IMAGE_BANNER = 256,
    QUORV_IMAGE_BANNER_WIDE = 257,
};

// The state lamps are the pictures from 0 up to this number.
constexpr int32_t QUORV_IMAGE_STATE_COUNT = QUORV_IMAGE_STATE_PASSIVE + 1;
