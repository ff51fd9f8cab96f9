// Enumerations shared across the core and the views. The texts for these values live with the
// value-text functions; this header only names the numbers.
#pragma once

#include <cstdint>

// Message types as stored in a message: v2 messageType values, plus the program's own 6/7 for
// messages that carry a monitoring TLV. 4 has no name and is never stored.
enum quorvMessageType : int32_t
{
    QUORV_MSG_ALL = -1,
    QUORV_MSG_SYNC = 0,
    QUORV_MSG_DELAY_REQ = 1,
    QUORV_MSG_PDELAY_REQ = 2,
    QUORV_MSG_PDELAY_RESP = 3,
    QUORV_MSG_OTHER = 5,
    QUORV_MSG_MONITORING_REQ = 6,
    QUORV_MSG_MONITORING_RESP = 7,
    QUORV_MSG_FOLLOW_UP = 8,
    QUORV_MSG_DELAY_RESP = 9,
    QUORV_MSG_PDELAY_RESP_FOLLOW_UP = 10,
    QUORV_MSG_ANNOUNCE = 11,
    QUORV_MSG_SIGNALING = 12,
    QUORV_MSG_MANAGEMENT = 13,
};

enum quorvProtocol : int32_t
{
    QUORV_PROTOCOL_ALL = 0,
    QUORV_PROTOCOL_IPV4 = 1,
    QUORV_PROTOCOL_IPV6 = 2,
    QUORV_PROTOCOL_IEEE8023 = 3,
};

enum quorvAuthResult : int32_t
{
    QUORV_AUTH_NONE = 0,
    QUORV_AUTH_UNKNOWN_KEY = 1,
    QUORV_AUTH_INVALID = 2,
    QUORV_AUTH_VALID = 3,
};

enum quorvDeviceState : int32_t
{
    QUORV_STATE_UNKNOWN = 0,
    QUORV_STATE_MASTER = 1,
    QUORV_STATE_MASTER_INFERRED = 2,
    QUORV_STATE_SLAVE = 3,
    QUORV_STATE_ACTIVE = 4,
    QUORV_STATE_PASSIVE = 5,
    QUORV_STATE_TEMPORARILY_DISABLED = 6,
    QUORV_STATE_PERMANENTLY_DISABLED = 7,
};

enum quorvDeviceType : int32_t
{
    QUORV_TYPE_UNKNOWN = -1,
    QUORV_TYPE_GRANDMASTER = 0,
    QUORV_TYPE_ORDINARY_CLOCK = 1,
    QUORV_TYPE_BOUNDARY_CLOCK = 2,
    QUORV_TYPE_TRANSPARENT_CLOCK = 3,
    QUORV_TYPE_SLAVE = 4,
    QUORV_TYPE_MONITOR = 5,
};

enum quorvDelayMechanism : int32_t
{
    QUORV_DELAY_UNKNOWN = 0,
    QUORV_DELAY_E2E = 1,
    QUORV_DELAY_P2P = 2,
    QUORV_DELAY_DISABLED = 0xFE,
};

enum quorvProfile : int32_t
{
    QUORV_PROFILE_CUSTOM = 0,
    QUORV_PROFILE_C37_238_2011 = 1,
    QUORV_PROFILE_C37_238_2017 = 2,
    QUORV_PROFILE_G8265_1 = 3,
    QUORV_PROFILE_G8275_1 = 4,
    QUORV_PROFILE_G8275_2 = 5,
    QUORV_PROFILE_ST2059_2 = 6,
    QUORV_PROFILE_AES67 = 7,
    QUORV_PROFILE_802_1AS = 8,
};

// Index of a network's issue flags and of the notification settings. 4 and 5 are device events
// and are never set in a network.
enum quorvNotifEvent : int32_t
{
    QUORV_NET_MASTER_CHANGEOVER = 0,
    QUORV_NET_MULTIPLE_MASTERS = 1,
    QUORV_NET_DIVERSE_INTERVALS = 2,
    QUORV_NET_DIVERSE_DELAY_MECHANISMS = 3,
    QUORV_NOTIF_DEVICE_TYPE_CHANGE = 4,
    QUORV_NOTIF_DEVICE_STATE_CHANGE = 5,
    QUORV_NET_DUPLICATES = 6,
    QUORV_NET_QUALITY_CHANGED = 7,
    QUORV_NOTIF_EVENT_COUNT = 8,
};

// When a desktop notification is raised for one kind of event.
enum quorvNotifChoice : int32_t
{
    QUORV_NOTIF_ALWAYS = 0,
    QUORV_NOTIF_IF_MINIMIZED = 1,
    QUORV_NOTIF_NEVER = 2,
};

enum quorvMemoryMode : int32_t
{
    QUORV_MEMORY_MODE_COUNT = 0,
    QUORV_MEMORY_MODE_AGE = 1,
    QUORV_MEMORY_MODE_USAGE = 2,
};

// The four sub panels of the main window, as the layout settings index them.
enum quorvLayoutPanel : int32_t
{
    QUORV_PANEL_MESSAGES = 0,
    QUORV_PANEL_DETAILS = 1,
    QUORV_PANEL_DEVICES = 2,
    QUORV_PANEL_EVENTS = 3,
    QUORV_PANEL_COUNT = 4,
};

// tlvType values the program names. The six from 0x21FE on mark monitoring requests (even) and
// responses (odd).
enum quorvTlvType : uint16_t
{
    QUORV_TLV_MANAGEMENT = 0x0001,
    QUORV_TLV_MANAGEMENT_ERROR_STATUS = 0x0002,
    QUORV_TLV_ORGANIZATION_EXTENSION = 0x0003,
    QUORV_TLV_REQUEST_UNICAST = 0x0004,
    QUORV_TLV_GRANT_UNICAST = 0x0005,
    QUORV_TLV_CANCEL_UNICAST = 0x0006,
    QUORV_TLV_ACK_CANCEL_UNICAST = 0x0007,
    QUORV_TLV_PATH_TRACE = 0x0008,
    QUORV_TLV_ALTERNATE_TIME_OFFSET = 0x0009,
    QUORV_TLV_AUTHENTICATION = 0x000D,
    QUORV_TLV_AUTHENTICATION_2008 = 0x2000,
    QUORV_TLV_AUTH_CHALLENGE = 0x2001,
    QUORV_TLV_SECURITY_ASSOC_UPDATE = 0x2002,
    QUORV_TLV_CUM_FREQ_SCALE_OFFSET = 0x2003,
    QUORV_TLV_MONITORING_REQUEST = 0x21FE,
    QUORV_TLV_MONITORING_RESPONSE = 0x21FF,
    QUORV_TLV_MTIE_REQUEST = 0x2200,
    QUORV_TLV_MTIE_RESPONSE = 0x2201,
    QUORV_TLV_CLOCK_OFFSET_REQUEST = 0x2202,
    QUORV_TLV_CLOCK_OFFSET_RESPONSE = 0x2203,
};
