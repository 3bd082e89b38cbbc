// Content transfer as the game modules see it: the server side
// ("IQVServerContentTransfer.Default") prepares compressed copies of its
// transferable archives, lists its archives to joining clients and streams
// the ones they lack; the client side ("IQVClientContentTransfer.Default")
// works out what is missing, downloads it from web sources or the server,
// checks and mounts it. Both are version 0 and report through a notify
// object the game implements; each notify call is made only when the event
// mask given with it has one of the call's bits.
#pragma once

#include <cstdint>

#include "qv_registry.h"
#include "qv_result.h"

class CPacketReader;
class CServerClient;

inline constexpr const char* kServerContentTransferName = "IQVServerContentTransfer.Default";
inline constexpr const char* kClientContentTransferName = "IQVClientContentTransfer.Default";
inline constexpr std::uint32_t kContentTransferVersion = 0;

// Results of the server's per-client update.
inline constexpr QVResult kContentTransferTimedOut = 79;

// The server's transfer settings, copied by SetSources.
struct ServerContentSettings {
    // A running transfer whose client has been silent longer is reported.
    std::uint32_t timeoutMs;
    std::uint8_t transfersEnabled;
    // Bits per second; 0xFFFFFFFF takes the client connection's bandwidth.
    std::uint32_t perClientRate;
    // Bits per second, shared by every running transfer.
    std::uint32_t totalRate;
    std::uint8_t reserved8;
    std::uint32_t reserved32;
    // Web folders holding the archives (by their names), tried in order.
    const char* const* sources;
    std::uint32_t sourceCount;
    // Sent with every status message; null for none.
    const char16_t* statusText;
};

// Server notify mask bits: 1 progress, 2 completion, 4 list and client events.
class IServerContentTransferNotify {
public:
    virtual void NotifyReserved0() {}  // 0
    virtual void NotifyReserved1() {}  // 1
    virtual void NotifyReserved2() {}  // 2
    virtual void OnProgress(CServerClient* client, const char* fileName, std::uint32_t bytesSent,
                            std::uint32_t totalSize, float bytesPerSecond) = 0;                          // 3
    virtual void OnFileSent(CServerClient* client, const char* fileName, std::uint32_t bytesSent,
                            float bytesPerSecond) = 0;                                                   // 4
    virtual void NotifyReserved5() {}                                                                    // 5
    virtual void NotifyReserved6() {}                                                                    // 6
    virtual void NotifyReserved7() {}                                                                    // 7
    virtual void OnListSent(CServerClient* client) = 0;                                                  // 8
    virtual void OnClientDone(CServerClient* client) = 0;                                                // 9
    // 0 not offered, 2 no compressed copy, 8 a failed transfer or an unknown message.
    virtual void OnStatus(CServerClient* client, std::uint32_t code) = 0;                                // 10

protected:
    ~IServerContentTransferNotify() = default;
};

class IQVServerContentTransfer : public IQVInterface {
public:
    // Slot 0 is the class name (inherited), "IQVServerContentTransfer".
    virtual QVResult SetNotify(IServerContentTransferNotify* notify, std::uint32_t eventMask) = 0;  // 2
    virtual QVResult SetSources(const ServerContentSettings* settings) = 0;                          // 3
    // 1 (nothing sent) when an archive has no prepared entry, or the list
    // does not fit its message.
    virtual QVResult SendFileList(CServerClient* client) = 0;                                        // 4
    // A CTS_CONTENT_TRANSFER message, positioned at its sub-type.
    virtual QVResult ProcessClientMessage(CServerClient* client, CPacketReader* message) = 0;        // 5
    // Once a frame per client: 0, 79 (the client fell silent) or 1 (failed).
    virtual QVResult Update(CServerClient* client) = 0;                                              // 6
    // Stops the client's transfer without a report; the server calls it
    // before it lets a client record go.
    virtual QVResult CancelTransfer(CServerClient* client) = 0;                                      // 7
    // Builds the compressed copies (with writeCopies) and the entries the
    // list needs; 1 when an archive could not be handled.
    virtual QVResult PrepareFiles(bool writeCopies) = 0;                                             // 8

protected:
    ~IQVServerContentTransfer() = default;
};

// The client's download settings, copied by SetDownloadFolder.
struct ClientDownloadSettings {
    char downloadFolder[260];
    std::uint8_t downloadsAllowed;
    std::uint8_t httpSourcesAllowed;
    // The most one archive list may ask to download, in bytes.
    std::uint32_t downloadLimit;
};

// One archive the game asks about in CountMissingFiles.
struct ContentFileRecord {
    std::uint8_t id[16];
    std::uint32_t size;
    std::uint8_t reserved[4];
};

// Client status codes: 3 downloads not allowed, 4 over the download limit,
// 5 a missing archive is not transferable, 7 a download or its check
// failed, or downloads were cancelled; others come from the server.
// Client notify mask bits: 1 and 2 progress, 4 file and run events.
class IClientContentTransferNotify {
public:
    virtual void NotifyReserved0() {}                                                                  // 0
    virtual void OnProgress(const char* archiveName, std::uint32_t bytesDone, std::uint32_t totalSize,
                            float bytesPerSecond) = 0;                                                 // 1
    // Before the download's size and CRC are checked.
    virtual void OnFileReceived(const char* archiveName, std::uint32_t bytesDone, float bytesPerSecond) = 0;  // 2
    virtual void NotifyReserved3() {}                                                                  // 3
    virtual void NotifyReserved4() {}                                                                  // 4
    virtual void OnStarting(std::uint64_t totalTransferSize, std::uint32_t archiveCount) = 0;         // 5
    virtual void OnAllDone() = 0;                                                                      // 6
    virtual void OnStatus(std::uint32_t code, const char16_t* text) = 0;                               // 7

protected:
    ~IClientContentTransferNotify() = default;
};

class IQVClientContentTransfer : public IQVInterface {
public:
    // Slot 0 is the class name (inherited), "IQVClientContentTransfer".
    virtual QVResult SetNotify(IClientContentTransferNotify* notify, std::uint32_t eventMask) = 0;  // 2
    virtual QVResult SetDownloadFolder(const ClientDownloadSettings* settings) = 0;                  // 3
    // A STC_CONTENT_TRANSFER message, positioned at its sub-type.
    virtual QVResult ProcessMessage(CPacketReader* message) = 0;                                     // 4
    virtual QVResult Update() = 0;                                                                   // 5
    virtual QVResult CancelCurrent() = 0;                                                            // 6
    virtual QVResult CancelAll() = 0;                                                                // 7
    // Sets *missing and adds to *size for every record whose id folder is
    // not in the download folder.
    virtual QVResult CountMissingFiles(const ContentFileRecord* records, std::uint32_t count, bool* missing,
                                       std::uint64_t* size) = 0;                                     // 8

protected:
    ~IQVClientContentTransfer() = default;
};
