#pragma once
// The work area: two folders that hold the open presentation's files. WorkFolder receives the
// project members, CacheFolder each note's rendered page. Both end with "/".
//
// /tmp is shared by every user of the machine, so the folders never lie directly in it: they
// live in a private folder of the user's own (mode 0700, a random name nobody can make first,
// recorded privately: platform/PrivateFolder.h), in a slot that the running program keeps
// locked. A later start empties only slots that no running program holds, so neither another
// user nor a second program of the same user can delete the files of a running one.
#include <QString>

extern QString TempFolder;  // this program's private temporary folder, ending with "/"
extern QString WorkFolder;  // TempFolder + "$tmp_Chalkon4/"; empty until the work area exists
extern QString CacheFolder; // TempFolder + "$tmp_CacheNote/"; empty until the work area exists

// Deletes and recreates both folders. Throws std::runtime_error "Cannot Create Work Area!"
// or "Cannot Create Cache Area!" when a folder cannot be made; the folder names are empty
// afterwards, so nothing is ever written beside the program instead.
void CreateWorkArea();
// Throws std::runtime_error "Cannot Create Work Area!" unless both folders exist: saving,
// drawing and note changes call it before they write anything.
void RequireWorkArea();
// The user's private folder under the system's temporary folder (made and recorded when
// missing), without a trailing "/"; empty when it cannot be made.
QString PrivateTempRoot();
// Deletes the folder and everything in it (one trailing separator is dropped; a plain file or
// a link is deleted itself). Returns false when the path is empty or missing or anything could
// not be deleted.
bool DeleteFolderTree(const QString& folder);
// Deletes the plain files directly inside the folder; subfolders stay.
void EmptyFolder(const QString& folder);

// For the length of its life, points WorkFolder and CacheFolder at two folders inside `root`
// and puts the previous ones back afterwards: a batch export or a lecture opened by the player
// unpacks there, never into the work area of a program that runs in the same process.
class TPrivateWorkArea {
public:
    explicit TPrivateWorkArea(const QString& root);
    ~TPrivateWorkArea();
    TPrivateWorkArea(const TPrivateWorkArea&) = delete;
    TPrivateWorkArea& operator=(const TPrivateWorkArea&) = delete;
    // Empties both folders (making them where missing). Throws std::runtime_error
    // "Cannot Create Work Area!" when one cannot be made.
    void Recreate() const;
    const QString& Work() const { return FWork; }

private:
    QString FOldWork, FOldCache, FWork, FCache;
};
