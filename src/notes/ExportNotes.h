#pragma once
// Batch export of a project's notes as pictures, from the command line:
//
//   chalkon --export-notes PROJECT.kvp FOLDER [--format png|jpg|bmp]
//
// Every note is rendered as the program shows it after opening the project (background,
// objects, logo of the settings; no note number) into FOLDER/001.png, 002.png, ... Runs
// without a display and without the single-instance logic: it unpacks into a
// private temporary folder, never the work area of a running Chalkon, and only reads the
// settings file.
#include <QStringList>

// True when the arguments (with or without the program name first) ask for the export.
bool IsExportNotesCommand(const QStringList& args);
bool IsExportNotesCommand(int argc, char** argv);

// Runs the export and returns the process exit code: 0 done, 1 the project could not be
// opened or a picture not written, 2 wrong arguments (usage on standard error). Creates an
// QCoreApplication when no application object exists yet; call it from main()
// before anything else.
int RunExportNotes(const QStringList& args);
