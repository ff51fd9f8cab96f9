// The rows of the header and TLV field panel, top to bottom, as one list: the panel's members,
// their clearing, their creation, their layout and their mouse connections all expand it, so the
// order, the captions and the names cannot drift apart.
//
// QUORV_HEADER_TLV_ROWS(GROUP, ROW, SIZED_ROW, IMAGE) expands
//   GROUP(group, orientation)       a group sizer m_<group>Sizer;
//   ROW(group, Stem, caption)       a caption label m_<group><Stem>Caption and a value label
//                                   m_<group><Stem>Value;
//   SIZED_ROW(group, Stem, caption) a row whose own sizer m_<group><Stem>Sizer is a member too
//                                   (so that it shows and hides by itself), then its two labels;
//   IMAGE(group, member)            an image beside the rows of a horizontal group.
// A stem is the caption in UpperCamelCase without punctuation or units, an abbreviation written
// as one word (Id, Utc, Ssp, Icv, Wr, Gm, Tx, Rx); a caption repeated within one group is
// numbered in row order (Reserved1, Reserved2).
#pragma once

// clang-format off
#define QUORV_HEADER_TLV_ROWS(GROUP, ROW, SIZED_ROW, IMAGE)                                                   \
    GROUP(tlvHeader, wxVERTICAL)                                                                              \
    ROW(tlvHeader, Type, "Type:")                                                                             \
    ROW(tlvHeader, Length, "Length:")                                                                         \
    GROUP(managementId, wxVERTICAL)                                                                           \
    ROW(managementId, ManagementId, "Management ID:")                                                         \
    GROUP(clockDescription, wxVERTICAL)                                                                       \
    ROW(clockDescription, ClockType, "Clock Type:")                                                           \
    ROW(clockDescription, PhysicalLayerProtocol, "Physical Layer Protocol:")                                  \
    ROW(clockDescription, PhysicalAddress, "Physical Address:")                                               \
    ROW(clockDescription, ProtocolAddress, "Protocol Address:")                                               \
    ROW(clockDescription, ManufacturerIdentity, "Manufacturer Identity:")                                     \
    ROW(clockDescription, Reserved, "Reserved:")                                                              \
    ROW(clockDescription, ProductDescription, "Product Description:")                                         \
    ROW(clockDescription, RevisionData, "Revision Data:")                                                     \
    ROW(clockDescription, UserDescription, "User Description:")                                               \
    ROW(clockDescription, ProfileIdentity, "Profile Identity:")                                               \
    GROUP(userDescription, wxVERTICAL)                                                                        \
    ROW(userDescription, UserDescription, "User Description:")                                                \
    GROUP(defaultDataSet, wxVERTICAL)                                                                         \
    ROW(defaultDataSet, TwoStep, "Two Step:")                                                                 \
    ROW(defaultDataSet, SlaveOnly, "Slave Only:")                                                             \
    ROW(defaultDataSet, Reserved1, "Reserved:")                                                               \
    ROW(defaultDataSet, NumberPorts, "Number Ports:")                                                         \
    ROW(defaultDataSet, Priority1, "Priority 1:")                                                             \
    ROW(defaultDataSet, ClockClass, "Clock Class:")                                                           \
    ROW(defaultDataSet, ClockAccuracy, "Clock Accuracy:")                                                     \
    ROW(defaultDataSet, ClockVariance, "Clock Variance:")                                                     \
    ROW(defaultDataSet, Priority2, "Priority 2:")                                                             \
    ROW(defaultDataSet, ClockIdentity, "Clock Identity:")                                                     \
    ROW(defaultDataSet, DomainNumber, "Domain Number:")                                                       \
    ROW(defaultDataSet, Reserved2, "Reserved:")                                                               \
    GROUP(currentDataSet, wxVERTICAL)                                                                         \
    ROW(currentDataSet, StepsRemoved, "Steps Removed:")                                                       \
    ROW(currentDataSet, OffsetFromMaster, "Offset From Master:")                                              \
    ROW(currentDataSet, MeanPathDelay, "Mean Path Delay:")                                                    \
    GROUP(parentDataSet, wxVERTICAL)                                                                          \
    ROW(parentDataSet, ParentPortIdentity, "Parent Port Identity:")                                           \
    ROW(parentDataSet, ParentStats, "Parent Stats:")                                                          \
    ROW(parentDataSet, Reserved, "Reserved:")                                                                 \
    ROW(parentDataSet, ObsParentOffsetScaledLogVariance, "Obs. Parent Offset Scaled Log Variance:")           \
    ROW(parentDataSet, ObsParentClockPhaseChangeRate, "Obs. Parent Clock Phase Change Rate:")                 \
    ROW(parentDataSet, GrandmasterPriority1, "Grandmaster Priority 1:")                                       \
    ROW(parentDataSet, GrandmasterClockClass, "Grandmaster Clock Class:")                                     \
    ROW(parentDataSet, GrandmasterClockAccuracy, "Grandmaster Clock Accuracy:")                               \
    ROW(parentDataSet, GrandmasterClockVariance, "Grandmaster Clock Variance:")                               \
    ROW(parentDataSet, GrandmasterPriority2, "Grandmaster Priority 2:")                                       \
    ROW(parentDataSet, GrandmasterIdentity, "Grandmaster Identity:")                                          \
    GROUP(timePropertiesDataSet, wxVERTICAL)                                                                  \
    ROW(timePropertiesDataSet, CurrentUtcOffset, "Current UTC Offset (sec):")                                 \
    ROW(timePropertiesDataSet, LeapIndicator61, "Leap Indicator 61:")                                         \
    ROW(timePropertiesDataSet, LeapIndicator59, "Leap Indicator 59:")                                         \
    ROW(timePropertiesDataSet, CurrentUtcOffsetValid, "Current UTC Offset Valid:")                            \
    ROW(timePropertiesDataSet, Timescale, "Timescale:")                                                       \
    ROW(timePropertiesDataSet, TimeTraceable, "Time Traceable:")                                              \
    ROW(timePropertiesDataSet, FrequencyTraceable, "Frequency Traceable:")                                    \
    ROW(timePropertiesDataSet, TimeSource, "Time Source:")                                                    \
    GROUP(portDataSet, wxVERTICAL)                                                                            \
    ROW(portDataSet, PortIdentity, "Port Identity:")                                                          \
    ROW(portDataSet, PortState, "Port State:")                                                                \
    ROW(portDataSet, LogMinDelayReqInterval, "Log Min. Delay Req. Interval:")                                 \
    ROW(portDataSet, PeerMeanPathDelay, "Peer Mean Path Delay:")                                              \
    ROW(portDataSet, LogAnnounceInterval, "Log Announce Interval:")                                           \
    ROW(portDataSet, AnnounceReceiptTimeout, "Announce Receipt Timeout:")                                     \
    ROW(portDataSet, LogSyncInterval, "Log Sync Interval:")                                                   \
    ROW(portDataSet, DelayMechanism, "Delay Mechanism:")                                                      \
    ROW(portDataSet, LogMinPeerDelayReqInterval, "Log Min. Peer Delay Req. Interval:")                        \
    ROW(portDataSet, Version, "Version:")                                                                     \
    GROUP(organizationExtension, wxVERTICAL)                                                                  \
    ROW(organizationExtension, OrganizationId, "Organization ID:")                                            \
    ROW(organizationExtension, OrganizationSubType, "Organization Sub Type:")                                 \
    GROUP(powerProfile2011, wxVERTICAL)                                                                       \
    ROW(powerProfile2011, GrandmasterId, "Grandmaster ID:")                                                   \
    ROW(powerProfile2011, GrandmasterTimeInaccuracy, "Grandmaster Time Inaccuracy (ns):")                     \
    ROW(powerProfile2011, NetworkTimeInaccuracy, "Network Time Inaccuracy (ns):")                             \
    ROW(powerProfile2011, Reserved, "Reserved:")                                                              \
    GROUP(powerProfile2017, wxVERTICAL)                                                                       \
    ROW(powerProfile2017, GrandmasterId, "Grandmaster ID:")                                                   \
    ROW(powerProfile2017, Reserved1, "Reserved:")                                                             \
    ROW(powerProfile2017, TotalTimeInaccuracy, "Total Time Inaccuracy (ns):")                                 \
    ROW(powerProfile2017, Reserved2, "Reserved:")                                                             \
    GROUP(smpte, wxVERTICAL)                                                                                  \
    ROW(smpte, DefaultSystemFrameRate, "Default System Frame Rate:")                                          \
    ROW(smpte, MasterLockingStatus, "Master Locking Status:")                                                 \
    ROW(smpte, DropFrame, "Drop Frame:")                                                                      \
    ROW(smpte, ColorFrameIndication, "Color Frame Indication:")                                               \
    ROW(smpte, CurrentLocalOffset, "Current Local Offset (sec):")                                             \
    ROW(smpte, JumpSeconds, "Jump Seconds:")                                                                  \
    ROW(smpte, TimeOfNextJump, "Time Of Next Jump:")                                                          \
    ROW(smpte, TimeOfNextJam, "Time Of Next Jam:")                                                            \
    ROW(smpte, TimeOfPreviousJam, "Time Of Previous Jam:")                                                    \
    ROW(smpte, PreviousJamLocalOffset, "Previous Jam Local Offset (sec):")                                    \
    ROW(smpte, CurrentDaylightSaving, "Current Daylight Saving:")                                             \
    ROW(smpte, DaylightSavingAtNextDiscontinuity, "Daylight Saving At Next Discontinuity:")                   \
    ROW(smpte, DaylightSavingAtPreviousDailyJam, "Daylight Saving At Previous Daily Jam:")                    \
    ROW(smpte, LeapSecondJump, "Leap Second Jump:")                                                           \
    GROUP(whiteRabbit, wxVERTICAL)                                                                            \
    ROW(whiteRabbit, MessageId, "Message ID:")                                                                \
    GROUP(whiteRabbitAnnounceSuffix, wxVERTICAL)                                                              \
    ROW(whiteRabbitAnnounceSuffix, WrConfig, "WR Config:")                                                    \
    ROW(whiteRabbitAnnounceSuffix, Calibrated, "Calibrated:")                                                 \
    ROW(whiteRabbitAnnounceSuffix, WrModeOn, "WR Mode On:")                                                   \
    GROUP(whiteRabbitCalibrate, wxVERTICAL)                                                                   \
    ROW(whiteRabbitCalibrate, CalSendPattern, "Cal. Send Pattern:")                                           \
    ROW(whiteRabbitCalibrate, CalRetry, "Cal. Retry:")                                                        \
    ROW(whiteRabbitCalibrate, CalPeriod, "Cal. Period:")                                                      \
    GROUP(whiteRabbitCalibrated, wxVERTICAL)                                                                  \
    ROW(whiteRabbitCalibrated, DeltaTx, "Delta TX:")                                                          \
    ROW(whiteRabbitCalibrated, DeltaRx, "Delta RX:")                                                          \
    GROUP(followUpInformation, wxVERTICAL)                                                                    \
    ROW(followUpInformation, CumulativeScaledRateOffset, "Cumulative Scaled Rate Offset:")                    \
    ROW(followUpInformation, GmTimeBaseIndicator, "GM Time Base Indicator:")                                  \
    ROW(followUpInformation, LastGmPhaseChange, "Last GM Phase Change:")                                      \
    ROW(followUpInformation, ScaledLastGmFreqChange, "Scaled Last GM Freq. Change:")                          \
    GROUP(alternateTimeOffset, wxVERTICAL)                                                                    \
    ROW(alternateTimeOffset, KeyField, "Key Field:")                                                          \
    ROW(alternateTimeOffset, CurrentOffset, "Current Offset (sec):")                                          \
    ROW(alternateTimeOffset, JumpSeconds, "Jump Seconds:")                                                    \
    ROW(alternateTimeOffset, TimeOfNextJump, "Time Of Next Jump:")                                            \
    ROW(alternateTimeOffset, DisplayName, "Display Name:")                                                    \
    GROUP(monitoringResponse, wxVERTICAL)                                                                     \
    ROW(monitoringResponse, PortState, "Port State:")                                                         \
    ROW(monitoringResponse, Reserved1, "Reserved:")                                                           \
    ROW(monitoringResponse, ParentPortAddress, "Parent Port Address:")                                        \
    ROW(monitoringResponse, ParentPortIdentity, "Parent Port Identity:")                                      \
    ROW(monitoringResponse, ParentStats, "Parent Stats:")                                                     \
    ROW(monitoringResponse, Reserved2, "Reserved:")                                                           \
    ROW(monitoringResponse, ObsParentOffsetScaledLogVariance, "Obs. Parent Offset Scaled Log Variance:")      \
    ROW(monitoringResponse, ObsParentClockPhaseChangeRate, "Obs. Parent Clock Phase Change Rate:")            \
    ROW(monitoringResponse, GrandmasterPriority1, "Grandmaster Priority 1:")                                  \
    ROW(monitoringResponse, GrandmasterClockClass, "Grandmaster Clock Class:")                                \
    ROW(monitoringResponse, GrandmasterClockAccuracy, "Grandmaster Clock Accuracy:")                          \
    ROW(monitoringResponse, GrandmasterClockVariance, "Grandmaster Clock Variance:")                          \
    ROW(monitoringResponse, GrandmasterPriority2, "Grandmaster Priority 2:")                                  \
    ROW(monitoringResponse, GrandmasterIdentity, "Grandmaster Identity:")                                     \
    ROW(monitoringResponse, StepsRemoved, "Steps Removed:")                                                   \
    ROW(monitoringResponse, OffsetFromMaster, "Offset From Master:")                                          \
    ROW(monitoringResponse, MeanPathDelay, "Mean Path Delay:")                                                \
    ROW(monitoringResponse, CurrentUtcOffset, "Current UTC Offset (sec):")                                    \
    ROW(monitoringResponse, LeapIndicator61, "Leap Indicator 61:")                                            \
    ROW(monitoringResponse, LeapIndicator59, "Leap Indicator 59:")                                            \
    ROW(monitoringResponse, CurrentUtcOffsetValid, "Current UTC Offset Valid:")                               \
    ROW(monitoringResponse, Timescale, "Timescale:")                                                          \
    ROW(monitoringResponse, TimeTraceable, "Time Traceable:")                                                 \
    ROW(monitoringResponse, FrequencyTraceable, "Frequency Traceable:")                                       \
    ROW(monitoringResponse, TimeSource, "Time Source:")                                                       \
    ROW(monitoringResponse, LastSyncTimestampSeconds, "Last Sync Timestamp (seconds):")                       \
    ROW(monitoringResponse, LastSyncTimestampNanoseconds, "Last Sync Timestamp (nanoseconds):")               \
    GROUP(mtieResponse, wxVERTICAL)                                                                           \
    ROW(mtieResponse, MtieValid, "MTIE Valid:")                                                               \
    ROW(mtieResponse, Reserved, "Reserved:")                                                                  \
    ROW(mtieResponse, MtieWindowNumber, "MTIE Window Number:")                                                \
    ROW(mtieResponse, MtieWindowDuration, "MTIE Window Duration (sec):")                                      \
    ROW(mtieResponse, MinOffsetFromMaster, "Min. Offset From Master:")                                        \
    ROW(mtieResponse, MinOffsetTimestampSeconds, "Min. Offset Timestamp (seconds):")                          \
    ROW(mtieResponse, MinOffsetTimestampNanoseconds, "Min. Offset Timestamp (nanoseconds):")                  \
    ROW(mtieResponse, MaxOffsetFromMaster, "Max. Offset From Master:")                                        \
    ROW(mtieResponse, MaxOffsetTimestampSeconds, "Max. Offset Timestamp (seconds):")                          \
    ROW(mtieResponse, MaxOffsetTimestampNanoseconds, "Max. Offset Timestamp (nanoseconds):")                  \
    GROUP(unicastRequest, wxVERTICAL)                                                                         \
    ROW(unicastRequest, Reserved, "Reserved:")                                                                \
    ROW(unicastRequest, MessageType, "Message Type:")                                                         \
    ROW(unicastRequest, LogMessagePeriod, "Log Message Period:")                                              \
    ROW(unicastRequest, Duration, "Duration (sec):")                                                          \
    GROUP(unicastGrant, wxVERTICAL)                                                                           \
    ROW(unicastGrant, Reserved1, "Reserved:")                                                                 \
    ROW(unicastGrant, MessageType, "Message Type:")                                                           \
    ROW(unicastGrant, LogMessagePeriod, "Log Message Period:")                                                \
    ROW(unicastGrant, Duration, "Duration (sec):")                                                            \
    ROW(unicastGrant, Reserved2, "Reserved:")                                                                 \
    ROW(unicastGrant, RenewalInvited, "Renewal Invited:")                                                     \
    GROUP(unicastCancel, wxVERTICAL)                                                                          \
    ROW(unicastCancel, Reserved1, "Reserved:")                                                                \
    ROW(unicastCancel, MessageType, "Message Type:")                                                          \
    ROW(unicastCancel, Reserved2, "Reserved:")                                                                \
    GROUP(pathTrace, wxVERTICAL)                                                                              \
    SIZED_ROW(pathTrace, ClockId1, "Clock ID 1:")                                                             \
    SIZED_ROW(pathTrace, ClockId2, "Clock ID 2:")                                                             \
    SIZED_ROW(pathTrace, ClockId3, "Clock ID 3:")                                                             \
    SIZED_ROW(pathTrace, ClockId4, "Clock ID 4:")                                                             \
    SIZED_ROW(pathTrace, ClockId5, "Clock ID 5:")                                                             \
    GROUP(authentication, wxHORIZONTAL)                                                                       \
    ROW(authentication, SecurityParamPointerSsp, "Security Param Pointer (SSP):")                             \
    ROW(authentication, SecurityParamIndicator, "Security Param Indicator:")                                  \
    ROW(authentication, KeyId, "Key ID:")                                                                     \
    ROW(authentication, Icv, "ICV:")                                                                          \
    IMAGE(authentication, m_authResultBitmap)                                                                 \
    GROUP(genericValue, wxVERTICAL)                                                                           \
    ROW(genericValue, Value, "Value:")
// clang-format on
