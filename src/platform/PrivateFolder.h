#pragma once
// Folders of this user that no other local user can name in advance or own.
//
// /tmp is shared by every user of the machine: a folder there with a name known beforehand
// ("chalkon-<user>") can be made first by somebody else, who then owns it, and the program
// could never start. So the program's folders under a temporary folder get a random name,
// made by mkdtemp, and that name is kept where only the user can read and write it:
//
//   $XDG_RUNTIME_DIR/chalkon-4/temp-folders     when the runtime folder is usable (see below)
//   $HOME/.cache/chalkon/temp-folders          otherwise
//
// Later starts use the recorded folder again as long as it is still a real folder of the user
// with mode 0700 directly inside the same temporary folder; anything else (the folder is gone,
// a reboot emptied /tmp and somebody planted a folder or a link under the old name) is passed
// over and a new folder is made and recorded. A folder somebody else owns is never used.
//
// Plain C++/POSIX on purpose: the relay programs link this file without Qt.
#include <string>

// $XDG_RUNTIME_DIR when it is an absolute path to a real folder of the effective user in which
// nobody else may make anything (no write right for group or others); empty otherwise.
std::string PrivateRuntimeFolder();

// The user's private folder inside the temporary folder `tempRoot` (an absolute path; made
// when `create` is set and none is recorded), mode 0700, without a trailing "/". Empty with
// *error when there is none or it cannot be made.
std::string PrivateTempFolder(const std::string& tempRoot, bool create, std::string* error = nullptr);

// A real folder (no link), owned by the effective user, mode exactly 0700. With narrow, a
// folder of ours with another mode is narrowed to 0700 first.
bool IsPrivateFolder(const std::string& path, std::string* error = nullptr, bool narrow = false);
