#pragma once
// The work area: two folders under the temporary folder that hold the open presentation's
// files. WorkFolder receives the project members, CacheFolder each note's rendered page.
// Both end with "/".
#include <QString>

extern QString TempFolder;  // the system's temporary folder (honours TMPDIR), ending with "/"
extern QString WorkFolder;  // TempFolder + "$tmp_Chalkon4/"
extern QString CacheFolder; // TempFolder + "$tmp_CacheNote/"

// Deletes and recreates both folders. Throws std::runtime_error "Cannot Create Work Area!"
// or "Cannot Create Cache Area!" when a folder cannot be made.
void CreateWorkArea();
// Deletes the folder and everything in it (one trailing separator is dropped; a plain file or
// a link is deleted itself). Returns false when the path is empty or missing or anything could
// not be deleted.
bool DeleteFolderTree(const QString& folder);
// Deletes the plain files directly inside the folder; subfolders stay.
void EmptyFolder(const QString& folder);
