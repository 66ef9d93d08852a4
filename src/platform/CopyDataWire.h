#pragma once
// The copy-data wire: how one Chalkon program hands a path to a window of another.
//
// Every receiving window class ("TfrmCanvas", "TfrmTiffImport") listens on its own local
// socket in a per-user folder that only its owner can enter:
//
//     $XDG_RUNTIME_DIR/chalkon-4/<class>.sock      (folder mode 0700, owned by the user)
//     /tmp/chalkon-<uid>-XXXXXX/chalkon-4/<class>.sock
//                                                  when XDG_RUNTIME_DIR is unset, relative or
//                                                  not the user's own (PrivateFolder.h: the
//                                                  random name is recorded in the user's home)
//
// One message per connection: the 32-bit code, little-endian, then the 257-byte path buffer
// (a NUL-terminated UTF-8 path, at most 256 bytes, the rest zero). The receiver answers one
// byte once its handler has returned, so the sender waits exactly as long as the handler
// runs, like a synchronous window message. The receiver checks that the peer is the same
// user before it reads anything.
//
// This file is plain C++/POSIX on purpose: the relay programs link it directly, without Qt.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

// Codes of the copy-data messages.
constexpr std::uint32_t COPYDATA_OPEN_FILE = 1;  // second start -> "TfrmCanvas"
constexpr std::uint32_t COPYDATA_PAGE_FILE = 2;  // pagerelay   -> "TfrmTiffImport"
constexpr std::uint32_t COPYDATA_PRINT_JOB = 3;  // jobsignal   -> "TfrmCanvas"
constexpr std::uint32_t COPYDATA_IMPORT_FILE = 4; // chalkon --import FILE -> "TfrmCanvas"
// The player has ended: the main window comes back from where it waited (its own message
// number, WM_CANVAS_RESTORE, sent from outside).
constexpr std::uint32_t COPYDATA_CANVAS_RESTORE = 0x467; // chalkon-player -> "TfrmCanvas"

// Receiving window classes.
inline constexpr const char* kCanvasClassName = "TfrmCanvas";
inline constexpr const char* kTiffImportClassName = "TfrmTiffImport";

constexpr std::size_t kCopyDataBufferSize = 257;                      // the path buffer
constexpr std::size_t kCopyDataMaxPathBytes = kCopyDataBufferSize - 1; // room for the NUL
constexpr std::size_t kCopyDataMessageSize = 4 + kCopyDataBufferSize;  // code + buffer

// How long a sender waits: for a connection, and for the receiver's answer. A receiver that
// never answers costs a relay at most this long; the message itself was already delivered.
constexpr int kCopyDataConnectTimeoutMs = 5000;
constexpr int kCopyDataAnswerTimeoutMs = 30000;

// The per-user socket folder. With create, a missing folder is made with mode 0700.
// An existing folder is accepted only when it is a real directory (no symlink) owned by the
// effective user with mode 0700; otherwise the result is empty and *error says why.
std::string CopyDataSocketDir(bool create, std::string* error = nullptr);

// Socket path of a window class ("<dir>/<class>.sock"); empty when the folder is unusable.
std::string CopyDataSocketPath(const std::string& className, bool createDir = false,
                               std::string* error = nullptr);

// The longest prefix of text that has at most maxBytes bytes and does not split a UTF-8
// character.
std::string CutUtf8(const std::string& text, std::size_t maxBytes);

// The 257-byte path buffer: path cut to 256 bytes on a character boundary, NUL-terminated,
// zero filled.
std::array<unsigned char, kCopyDataBufferSize> MakeCopyDataBuffer(const std::string& path);

// A whole message: 4-byte little-endian code, then the path buffer.
std::array<unsigned char, kCopyDataMessageSize> EncodeCopyDataMessage(std::uint32_t code,
                                                                     const std::string& path);

// The path inside whatever part of a path buffer arrived (size may be anything, 0 included):
// at most 256 bytes are taken (the 257th is the terminator's place), and the path stops at
// the first NUL. Never reads past data + size.
std::string DecodeCopyDataPath(const unsigned char* data, std::size_t size);

struct TCopyDataMessage {
    std::uint32_t code = 0;
    std::string path;
};

// Decodes a message from the bytes that arrived. False when fewer than the 4 code bytes came.
bool DecodeCopyDataMessage(const unsigned char* data, std::size_t size, TCopyDataMessage& out);

// Only the same user may talk to a receiver.
bool CopyDataPeerAllowed(uid_t peerUid, uid_t ownUid);
// Peer credentials of a connected local socket (SO_PEERCRED); false when unavailable.
bool CopyDataPeerUid(int fd, uid_t& uid);

enum class CopyDataResult {
    NoReceiver, // no live receiver of that class (nothing was sent)
    NoAnswer,   // a receiver took the connection but did not answer in time (or refused us)
    Answered,   // the receiver handled the message and answered
};

// Sends one message to the receiver of className and waits for its answer.
CopyDataResult SendCopyData(const std::string& className, std::uint32_t code,
                            const std::string& path,
                            int answerTimeoutMs = kCopyDataAnswerTimeoutMs);

// Whether a live receiver of className exists (its socket takes a connection).
bool FindReceiver(const std::string& className);

// A command-line path made absolute against the current directory, so that another process
// with another current directory finds the same file. Empty stays empty.
std::string AbsoluteArgumentPath(const std::string& path);

// Folder of the running executable, with its trailing '/'. Empty when unknown.
std::string OwnExecutableFolder();
