/*
 * Picks the program's language and hands out its on-screen texts. A fixed table gives each text a
 * section, a numeric key and an English default. A state object built on first use keeps the
 * current text for each row and a key index for lookups. Selecting a language first registers a Qt
 * resource module that lies beside the program file, then fills the texts from a language file in
 * the Language folder there, so the program path must be right before that call. The rest maps
 * Windows language identifiers to and from Qt locales and chooses a font for each language.
 */
#include "base/Lang.h"

#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QResource>

#include <array>

// 1033 is the US English row of kIds. SelectLanguage returns the identifier it settled on and
// leaves this variable alone, so storing the result here is up to its caller.
quint16 LanguageId = 1033;

namespace {

// Every text with its English default, in the order the language file is read.
constexpr TLangEntry kTable[] = {
    {u"Common", 1, u"Ok"},
    {u"Common", 2, u"Cancel"},
    {u"Common", 3, u"No"},
    {u"Common", 4, u"Close"},
    {u"Common", 5, u"Yes"},
    {u"Messages", 100, u"Unable to record."},
    {u"Messages", 101, u"Unable to record in Multiple Operating Mode."},
    {u"Messages", 102, u"Please install Micorsoft Windows Media Encoder 9 or higher version."},
    {u"Messages", 103, u"Do you want to save current presentation?"},
    {u"Messages", 104, u"Do you want to play?"},
    {u"Messages", 105, u"Exisitng File name, Overwrite?"},
    {u"Messages", 106, u"Do you want to delete the clipart folder?"},
    {u"Messages", 107, u"Unable to delete the clipart folder."},
    {u"Messages", 108, u"Designating file folder does not exist."},
    {u"Messages", 109, u"Designating file folder does not exist."},
    {u"Messages", 110, u"Clipart name and folder are not fill in."},
    {u"Messages", 111, u"The folder does not exist. Create new one?"},
    {u"Messages", 112, u"Unable to create the folder."},
    {u"Messages", 114, u"Now importing."},
    {u"Messages", 115, u"File is opening."},
    {u"Messages", 116, u"File is aligned now."},
    {u"Messages", 117, u"File can not be opened, for file is damaged or Excel program has some problem."},
    {u"Messages", 118, u"File can not be opened, for file is damaged or Word program has some problem."},
    {u"Messages", 119, u"File can not be opened, for file is damaged or PowerPoint program has some problem."},
    {u"Messages", 120, u"Do you want to record presentation?"},
    {u"Messages", 121, u"Do you want to delete all?"},
    {u"Messages", 122, u"Do you want to delete selected note?"},
    {u"Messages", 123, u"Note is not selected."},
    {u"Messages", 124, u"Unable to delete all notes."},
    {u"Messages", 125, u"Background is set already. Do you want to set new background?"},
    {u"Messages", 126, u"Out of magnifying range!"},
    {u"Messages", 127, u"Designating row of sheet to be imported is incorrect."},
    {u"Messages", 128, u"Designating column of sheet to be imported is incorrect"},
    {u"Messages", 129, u"The sheet to be imported is not selected."},
    {u"Messages", 130, u"File does not exit in designated folder."},
    {u"Messages", 131, u"Delete All notes?"},
    {u"Messages", 132, u"Logo image is not exist."},
    {u"Messages", 133, u"Expanded display is detected, recording is invalid."},
    {u"Messages", 134, u""},
    {u"Messages", 135, u"Do you want to continue partial capture?"},
    {u"Messages", 136, u"Problem happens in Audio Device."},
    {u"Messages", 137, u"Problem happens in Video Device"},
    {u"Messages", 138, u"Do you want to start Audio Recording?"},
    {u"Messages", 139, u"Can not start recording"},
    {u"Messages", 140, u"Do you want to start video recording?"},
    {u"Messages", 141, u"Can not find audio device."},
    {u"Messages", 142, u"Can not find video device."},
    {u"Messages", 143, u"Out of reduction range."},
    {u"Messages", 144, u""},
    {u"Messages", 146, u"Do you want to change the order of notes?"},
    {u"Messages", 147, u"Sound Card does not operate properly or Audio Jack is not connected."},
    {u"Messages", 148, u"Microphone configuration is not set properly or Jack is not connected."},
    {u"Messages", 149, u"File can not be opened for the file is damage or Hangul does not operate properly."},
    {u"Messages", 150, u"Chalkon Printer is not installed or can not be used."},
    {u"Messages", 152, u"Selected image is set as background for new note."},
    {u"Messages", 154, u"The document is the one unable to import"},
    // Texts added since the original table.
    {u"Messages", 160, u"The screen cannot be recorded: on this Wayland desktop, screen recording needs the desktop's screen sharing service (xdg-desktop-portal with PipeWire), and it is not available."},
    {u"Messages", 161, u"The screen is not recorded: permission to share the screen was not given. Start the recording again and allow the screen to be shared."},
    {u"Add Gallery", 200, u"Add Clipart"},
    {u"Add Gallery", 201, u"Name"},
    {u"Add Gallery", 202, u"Folder"},
    {u"Config", 300, u"Config"},
    {u"Config", 301, u"Folder"},
    {u"Config", 302, u"Project file folder"},
    {u"Config", 303, u"Folder"},
    {u"Config", 312, u"Note"},
    {u"Config", 313, u"Note color"},
    {u"Config", 314, u"Note color"},
    {u"Config", 315, u"Dual display"},
    {u"Config", 316, u"Dual display Mode"},
    {u"Config", 317, u"Use dual display mode"},
    {u"Config", 318, u"This function will be activated after re-starting program."},
    {u"Config", 319, u"Record"},
    {u"Config", 320, u"Set recording"},
    {u"Config", 321, u"Folder"},
    {u"Config", 322, u"Set file name before recording."},
    {u"Config", 323, u"Information"},
    {u"Config", 324, u"Volume"},
    {u"Config", 325, u"Volume"},
    {u"Config", 326, u"Sound volume"},
    {u"Config", 327, u"Mic volume"},
    {u"Config", 328, u"New version is detected."},
    {u"Config", 329, u"This program is the last version."},
    {u"Config", 330, u"Update"},
    {u"Config", 331, u"Show confirm message before recording."},
    {u"Config", 332, u"Option"},
    {u"Config", 333, u"Eraser"},
    {u"Config", 334, u"Show confirm message before erasing all."},
    {u"Config", 335, u"Tool bar position"},
    {u"Config", 336, u"Upper"},
    {u"Config", 337, u"Lower"},
    {u"Config", 338, u"Left"},
    {u"Config", 339, u"Right"},
    {u"Config", 340, u"Floating"},
    {u"Config", 341, u"Storing toolbar position when Chalkon is finished."},
    {u"Config", 342, u"Pen"},
    {u"Config", 343, u"Pen thickness selection"},
    {u"Config", 344, u"Thinest Pen"},
    {u"Config", 345, u"Thin Pen"},
    {u"Config", 346, u"Middle Pen"},
    {u"Config", 347, u"Thick Pen"},
    {u"Config", 348, u"Fluorescent Pen Thickness Selection"},
    {u"Config", 349, u"Thickness selection"},
    {u"Config", 350, u"Set background"},
    {u"Config", 351, u"Transparency of background"},
    {u"Config", 352, u"Select logo"},
    {u"Config", 353, u"Logo position"},
    {u"Config", 354, u"Transparency of logo"},
    {u"Config", 355, u"Type of Recording"},
    {u"Config", 356, u"Video Recording"},
    {u"Config", 357, u"Audio Recording"},
    {u"Config", 358, u"Note Recording"},
    {u"Config", 359, u"Select when recording"},
    {u"Config", 360, u"Video Device"},
    {u"Config", 361, u"Input"},
    {u"Config", 362, u"Video Profile"},
    {u"Config", 363, u"Audio Device"},
    {u"Config", 364, u"Audio Profile"},
    {u"Config", 365, u"Position of Video Window"},
    {u"Config", 366, u"Upper Left"},
    {u"Config", 367, u"Lower Left"},
    {u"Config", 368, u"Upper Right"},
    {u"Config", 369, u"Lower Right"},
    {u"Config", 370, u"Select Tablet Monitor"},
    {u"Config", 371, u"Tablet Monitor"},
    {u"Config", 372, u""},
    {u"Config", 373, u""},
    {u"Config", 374, u""},
    {u"Clipart", 400, u"Clipart browser"},
    {u"Clipart", 401, u"Clipart"},
    {u"Clipart", 402, u"Preview"},
    {u"Clipart", 403, u"Add"},
    {u"Clipart", 404, u"Delete"},
    {u"Clipart", 405, u"Set background"},
    {u"Note List", 500, u"View note list"},
    {u"Note List", 501, u"Delete"},
    {u"Print", 600, u"Print note"},
    {u"Print", 601, u"Print"},
    {u"Print", 602, u"Printer"},
    {u"Print", 603, u"Print current note"},
    {u"Print", 604, u"Print all"},
    {u"Print", 605, u"Select notes"},
    {u"Save Note", 700, u"Save note"},
    {u"Save Note", 701, u"Folder"},
    {u"Save Note", 702, u"File name"},
    {u"Save Note", 703, u"Set file format"},
    {u"Save Note", 704, u"BMP"},
    {u"Save Note", 705, u"PNG"},
    {u"Save Note", 706, u"JPG"},
    {u"Save Note", 707, u"Select note"},
    {u"Save Note", 708, u"Save current note"},
    {u"Save Note", 709, u"Save all"},
    {u"Menu", 800, u"New presentation"},
    {u"Menu", 801, u"Open"},
    {u"Menu", 802, u"Save"},
    {u"Menu", 803, u"Save as"},
    {u"Menu", 804, u"Save note"},
    {u"Menu", 805, u"Print note"},
    {u"Menu", 806, u"Tools"},
    {u"Menu", 8061, u"Spotlight"},
    {u"Menu", 8062, u"Virtual keyboard"},
    {u"Menu", 8063, u"Blind"},
    {u"Menu", 807, u"Toolbar position"},
    {u"Menu", 8071, u"Left"},
    {u"Menu", 8072, u"Right"},
    {u"Menu", 8073, u"Top"},
    {u"Menu", 8074, u"Bottom"},
    {u"Menu", 8075, u"Floation toolbar"},
    {u"Menu", 808, u"Window mode"},
    {u"Menu", 809, u"Drawing mode"},
    {u"Menu", 810, u"Confirguration"},
    {u"Menu", 811, u"Close"},
    {u"Hint", 900, u"New note"},
    {u"Hint", 901, u"New note"},
    {u"Hint", 902, u"Screen capture"},
    {u"Hint", 903, u"Clipart"},
    {u"Hint", 904, u"Import office document"},
    {u"Hint", 905, u"Black"},
    {u"Hint", 906, u"Maroon"},
    {u"Hint", 907, u"Green"},
    {u"Hint", 908, u"Olive"},
    {u"Hint", 909, u"Navy"},
    {u"Hint", 910, u"Purple"},
    {u"Hint", 911, u"Teal"},
    {u"Hint", 912, u"Gray"},
    {u"Hint", 913, u"Silver"},
    {u"Hint", 914, u"Red"},
    {u"Hint", 915, u"Green"},
    {u"Hint", 916, u"Yellow"},
    {u"Hint", 917, u"Blue"},
    {u"Hint", 918, u"Fuchsia"},
    {u"Hint", 919, u"Aqua"},
    {u"Hint", 920, u"White"},
    {u"Hint", 921, u"Pen thickness"},
    {u"Hint", 922, u"Transparent mode"},
    {u"Hint", 923, u"Pen"},
    {u"Hint", 924, u"Line"},
    {u"Hint", 925, u"Empty rectangle"},
    {u"Hint", 926, u"Rectangle"},
    {u"Hint", 927, u"Empty circle"},
    {u"Hint", 928, u"Circle"},
    {u"Hint", 929, u"Both arrow"},
    {u"Hint", 930, u"Single arrow"},
    {u"Hint", 931, u"Erase all"},
    {u"Hint", 932, u"Erase object"},
    {u"Hint", 933, u"Erase region"},
    {u"Hint", 934, u"Previous note"},
    {u"Hint", 935, u"Next note"},
    {u"Hint", 936, u"Select object"},
    {u"Hint", 937, u"View note list"},
    {u"Hint", 938, u"Recording"},
    {u"Hint", 939, u"Pause"},
    {u"Hint", 940, u"Stop"},
    {u"Hint", 941, u"Magnifier"},
    {u"Hint", 942, u"100%"},
    {u"Hint", 943, u"200%"},
    {u"Hint", 944, u"300%"},
    {u"Hint", 945, u"400%"},
    {u"Hint", 946, u"Blackboard"},
    {u"Hint", 947, u"Music note"},
    {u"Hint", 948, u"English note"},
    {u"Hint", 949, u"Manuscript note"},
    {u"Hint", 950, u"Graph note"},
    {u"Hint", 951, u"Window mode"},
    {u"Hint", 952, u"Magnifying selected region"},
    {u"Hint", 953, u"Auto pen color"},
    {u"Hint", 954, u"Capture region"},
    {u"Hint", 955, u"Magnifying"},
    {u"Hint", 956, u"Reduction"},
    {u"Hint", 957, u"Importing image"},
    {u"Hint", 958, u"Writing mode"},
    {u"Hint", 959, u"Brush Pen"},
    {u"Hint", 960, u"Extended Note"},
    {u"Hint", 961, u"Intelligente mode"},
    {u"Hint", 962, u"Eraser"},
    {u"Hint", 963, u"Pen Color"},
    {u"Hint", 964, u"Unable to expand note"},
    {u"Hint", 965, u"Drawing Tools"},
    {u"Hint", 966, u"Note, Image & Document"},
    {u"Hint", 967, u"Magnifier"},
    {u"Hint", 968, u"Recording"},
    {u"Hint", 969, u"Eraser"},
    {u"Hint", 970, u"Pen Color & Thickness"},
    {u"Hint", 971, u"Mode Change"},
    {u"Progress", 1100, u"Progress status"},
    {u"Progress", 1101, u"Now updating program."},
    {u"Progress", 1102, u"Import office document."},
    {u"Progress", 1103, u"Save File"},
    {u"Progress", 1104, u"Open File"},
    {u"Spot", 1200, u"Circle"},
    {u"Spot", 1201, u"Rectangle"},
    {u"Spot", 1202, u"Small"},
    {u"Spot", 1203, u"Medium"},
    {u"Spot", 1204, u"Large"},
    {u"Spot", 1205, u"Transparency 0%"},
    {u"Spot", 1206, u"Transparency 10%"},
    {u"Spot", 1207, u"Transparency 20%"},
    {u"Spot", 1208, u"Transparency 30%"},
    {u"Popup", 1300, u"Cut"},
    {u"Popup", 1301, u"Copy"},
    {u"Popup", 1302, u"Paste"},
    {u"Popup", 1303, u"Delete"},
    {u"Popup", 1304, u"Select all"},
    {u"Popup", 1305, u"Bring to front"},
    {u"Popup", 1306, u"Send to back"},
    {u"Popup", 1307, u"Bring forward"},
    {u"Popup", 1308, u"Send backward"},
    {u"Popup", 1309, u"Reset to initial shape"},
    {u"Import", 1400, u"Importing document"},
    {u"Import", 1401, u"Selected document"},
    {u"Import", 1402, u"Number of pages"},
    {u"Import", 1403, u"Selected page range"},
    {u"Import", 1404, u"This process may take several minute."},
    {u"Import", 1405, u"Document format is under converting."},
    {u"ExcelImport", 1500, u"Importing Excel document"},
    {u"ExcelImport", 1501, u"Selected document"},
    {u"ExcelImport", 1502, u"Importing one sheet"},
    {u"ExcelImport", 1503, u"Sheet name"},
    {u"ExcelImport", 1504, u"Cells"},
    {u"ExcelImport", 1505, u"Select all"},
    {u"ExcelImport", 1506, u"Column"},
    {u"ExcelImport", 1507, u"Row"},
    {u"ExcelImport", 1508, u"Import multi sheets"},
    {u"ExcelImport", 1509, u"Select all"},
    {u"ExcelImport", 1510, u"Cancel"},
    {u"ExcelImport", 1511, u"Importing and insert as form of object"},
    {u"NotePreview", 1600, u"Preview"},
    {u"SelRecType", 1700, u"Type of Recording"},
    {u"SelRecType", 1701, u"Audio Recording"},
    {u"SelRecType", 1702, u"Video Recording"},
    {u"SelRecType", 1703, u"Note Recording"},
    {u"SelOrientation", 1800, u"Document orientation setting"},
    {u"SelOrientation", 1801, u"Horizontal"},
    {u"SelOrientation", 1802, u"Vertical"},
    {u"ShowImportMsg", 1900, u""},
    {u"ShowImportMsg", 1901, u""},
    {u"TiffImport", 2000, u""},
    {u"TiffImport", 2001, u""},
    {u"TiffImport", 2003, u""},
    {u"TiffImport", 2004, u""},
    {u"TiffImport", 2005, u""},
    {u"TiffImport", 2006, u""},
};
// Counted from the initializer, so the Texts array and the loops over the table follow kTable when
// rows are added.
constexpr std::size_t kTableSize = sizeof(kTable) / sizeof(kTable[0]);
// Adding or dropping a row stops the build until this number is changed with it, which catches a
// row lost by accident.
static_assert(kTableSize == 302, "the language table holds the 300 original texts and those added since");

// Texts runs parallel to kTable: slot i holds the current text of row i. A lookup goes from key to
// row number through IndexByKey, then uses that number in both arrays, so neither may be reordered
// alone.
struct TLangState {
    std::array<QString, kTableSize> Texts;
    quint16 TextLanguage = 1033; // whose language file the texts came from
    QHash<int, std::size_t> IndexByKey; // keys are unique across sections
    TLangState() {
        // Texts start as the English defaults, so a lookup made before a language file is loaded
        // still gets a usable string.
        for (std::size_t i = 0; i < kTableSize; ++i) {
            Texts[i] = QString::fromUtf16(kTable[i].Default);
            // A QHash keeps one value per key, so if two rows shared a key the later one would
            // replace the earlier, whose text LangText could then no longer reach. The index is
            // built once and stays valid because loading a language changes texts, not rows.
            IndexByKey.insert(kTable[i].Key, i);
        }
    }
};

// The state is built on the first call instead of at program start, so code that runs during
// static initialization in another file can already ask for texts.
TLangState& state() {
    static TLangState s;
    return s;
}

// Windows language identifiers with their three-letter abbreviated language names, and the
// locale each stands for where Qt knows it.
struct TLangId {
    quint16 Id;
    const char* Abbrev;
    QLocale::Language Language;
    QLocale::Territory Territory; // AnyTerritory: the language's primary identifier
};

constexpr TLangId kIds[] = {
    // English
    {1033, "ENU", QLocale::English, QLocale::UnitedStates},
    {2057, "ENG", QLocale::English, QLocale::UnitedKingdom},
    {3081, "ENA", QLocale::English, QLocale::Australia},
    {4105, "ENC", QLocale::English, QLocale::Canada},
    {5129, "ENZ", QLocale::English, QLocale::NewZealand},
    {6153, "ENI", QLocale::English, QLocale::Ireland},
    {7177, "ENS", QLocale::English, QLocale::SouthAfrica},
    {8201, "ENJ", QLocale::English, QLocale::Jamaica},
    {9225, "ENB", QLocale::English, QLocale::AnyTerritory}, // Caribbean: no single territory
    {10249, "ENL", QLocale::English, QLocale::Belize},
    {11273, "ENT", QLocale::English, QLocale::TrinidadAndTobago},
    {12297, "ENW", QLocale::English, QLocale::Zimbabwe},
    {13321, "ENP", QLocale::English, QLocale::Philippines},
    {16393, "ENN", QLocale::English, QLocale::India},
    {17417, "ENM", QLocale::English, QLocale::Malaysia},
    {18441, "ENE", QLocale::English, QLocale::Singapore},
    // French
    {1036, "FRA", QLocale::French, QLocale::France},
    {2060, "FRB", QLocale::French, QLocale::Belgium},
    {3084, "FRC", QLocale::French, QLocale::Canada},
    {4108, "FRS", QLocale::French, QLocale::Switzerland},
    {5132, "FRL", QLocale::French, QLocale::Luxembourg},
    {6156, "FRM", QLocale::French, QLocale::Monaco},
    // Italian
    {1040, "ITA", QLocale::Italian, QLocale::Italy},
    {2064, "ITS", QLocale::Italian, QLocale::Switzerland},
    // Japanese, Korean
    {1041, "JPN", QLocale::Japanese, QLocale::Japan},
    {1042, "KOR", QLocale::Korean, QLocale::SouthKorea},
    // Portuguese
    {1046, "PTB", QLocale::Portuguese, QLocale::Brazil},
    {2070, "PTG", QLocale::Portuguese, QLocale::Portugal},
    // Chinese
    {2052, "CHS", QLocale::Chinese, QLocale::China},
    {4100, "ZHI", QLocale::Chinese, QLocale::Singapore},
    {1028, "CHT", QLocale::Chinese, QLocale::Taiwan},
    {3076, "ZHH", QLocale::Chinese, QLocale::HongKong},
    {5124, "ZHM", QLocale::Chinese, QLocale::Macao},
    // A few more common ones, so their systems find their own module when one is installed.
    {1031, "DEU", QLocale::German, QLocale::Germany},
    {2055, "DES", QLocale::German, QLocale::Switzerland},
    {3079, "DEA", QLocale::German, QLocale::Austria},
    {3082, "ESN", QLocale::Spanish, QLocale::Spain},
    {2058, "ESM", QLocale::Spanish, QLocale::Mexico},
    {1043, "NLD", QLocale::Dutch, QLocale::Netherlands},
    {1049, "RUS", QLocale::Russian, QLocale::Russia},
    {1045, "PLK", QLocale::Polish, QLocale::Poland},
    {1053, "SVE", QLocale::Swedish, QLocale::Sweden},
    {1030, "DAN", QLocale::Danish, QLocale::Denmark},
    {1035, "FIN", QLocale::Finnish, QLocale::Finland},
    {1044, "NOR", QLocale::NorwegianBokmal, QLocale::Norway},
    {1029, "CSY", QLocale::Czech, QLocale::CzechRepublic},
    {1038, "HUN", QLocale::Hungarian, QLocale::Hungary},
    {1032, "ELL", QLocale::Greek, QLocale::Greece},
    {1055, "TRK", QLocale::Turkish, QLocale::Turkey},
    {1025, "ARA", QLocale::Arabic, QLocale::SaudiArabia},
    {1037, "HEB", QLocale::Hebrew, QLocale::Israel},
    {1054, "THA", QLocale::Thai, QLocale::Thailand},
    {1066, "VIT", QLocale::Vietnamese, QLocale::Vietnam},
    {1057, "IND", QLocale::Indonesian, QLocale::Indonesia},
    {1058, "UKR", QLocale::Ukrainian, QLocale::Ukraine},
};

// The identifier a language takes when its territory has none of its own.
quint16 primaryId(QLocale::Language language) {
    // Pins the main identifier for these two languages whatever the order of their rows in kIds.
    // Other languages depend on that order.
    switch (language) {
    case QLocale::Portuguese: return 1046;
    case QLocale::Chinese: return 2052;
    default: break;
    }
    // A French locale for a territory without a row, for example, ends up at 1036, the first
    // French row.
    for (const TLangId& e : kIds)
        if (e.Language == language) return e.Id; // the first row of a language is its primary
    // A language with no row at all is treated as US English.
    return 1033;
}

// Both paths stay empty until they are first asked for or set. SetProgramFilePath writes them
// together, so the folder always belongs to the file.
QString g_programFile;
QString g_programFolder;
// Empty means that no module is registered. Otherwise it holds the exact path given to QResource,
// which is needed again to unregister the module.
QString g_moduleFile;

// Registers `file` as the resource module in use, freeing the one registered before.
bool tryModule(const QString& file) {
    // A missing file is an ordinary outcome here, because callers try several names in turn and go
    // on to the next after false.
    if (!QFileInfo(file).isFile()) return false;
    // Unregistering goes by path and root, so a second registration of the same file could not be
    // told apart from the first when the old one is dropped below. Keeping the existing
    // registration avoids that.
    if (file == g_moduleFile) return true;
    // The new module is registered before the old one is released. If Qt rejects the file, the
    // function returns with the previous module still in place and g_moduleFile still correct.
    if (!QResource::registerResource(file, QString::fromLatin1(LanguageModuleRoot))) return false;
    UnloadLanguageModule();
    // This must come after UnloadLanguageModule, which reads the old path from g_moduleFile and
    // then clears it.
    g_moduleFile = file;
    return true;
}

// The program file name with its extension replaced by the abbreviation, then by its first
// two letters.
bool loadModuleFor(quint16 languageId) {
    const QString abbrev = LanguageAbbreviation(languageId);
    // An identifier without a row in kIds has no abbreviation. Without this check the file looked
    // for would be the bare stem ending in a dot.
    if (abbrev.isEmpty()) return false;
    const QFileInfo program(ProgramFilePath());
    // Only the last extension is dropped: /opt/app/prog.exe gives the stem "/opt/app/prog." and a
    // file without an extension keeps its whole name.
    const QString stem = program.absolutePath() + u'/' + program.completeBaseName() + u'.';
    // The regional module wins over the shared one. For 3084 the suffixes tried are FRC, then FR;
    // 2052 and 1028 try CHS and CHT first but share CH as their second choice. The suffix is in
    // capitals, which matters on a case-sensitive file system.
    return tryModule(stem + abbrev) || tryModule(stem + abbrev.left(2));
}

} // namespace

// Returns a reference into the shared state, not a copy. It stays valid for the life of the
// program, but the string behind it changes when a language is loaded or reset, so a caller that
// needs the old wording must copy it.
const QString& LangText(QStringView section, int key) {
    // Gives the failure paths a string that outlives the call, since the function returns by
    // reference.
    static const QString empty;
    const TLangState& s = state();
    const auto it = s.IndexByKey.constFind(key);
    if (it == s.IndexByKey.cend()) return empty;
    // The key alone finds the row; the section only confirms it. Asking for "config" with 300
    // works because case is ignored, while "Menu" with 300 gives an empty string instead of the
    // Config text.
    if (section.compare(QStringView(kTable[*it].Section), Qt::CaseInsensitive) != 0) return empty;
    return s.Texts[*it];
}

// Exposes the fixed rows with their English defaults, not the texts now loaded. The span points at
// static data, so it can be kept.
std::span<const TLangEntry> LangTable() {
    return {kTable, kTableSize};
}

// Goes from the most exact match to the least: language with territory, then the main identifier
// of the language, then 1033.
quint16 LanguageIdFromLocale(const QLocale& locale) {
    const QLocale::Language language = locale.language();
    // The C locale names no real language, as on a system with no locale set, so it counts as US
    // English.
    if (language == QLocale::C || language == QLocale::AnyLanguage) return 1033;
    const QLocale::Territory territory = locale.territory();
    // Without a territory, the script is the only thing that separates the two written forms of
    // Chinese, so it decides between 1028 for Traditional and 2052 for anything else. With a
    // territory the table decides, for example Hong Kong gives 3076.
    if (language == QLocale::Chinese && territory == QLocale::AnyTerritory)
        return locale.script() == QLocale::TraditionalHanScript ? 1028 : 2052;
    for (const TLangId& e : kIds)
        if (e.Language == language && e.Territory == territory) return e.Id;
    // Reached when the language has no row for this territory: German in Luxembourg becomes 1031.
    return primaryId(language);
}

quint16 SystemLanguageId() {
    return LanguageIdFromLocale(QLocale::system());
}

// The reverse of LanguageIdFromLocale, through the same table. An identifier without a row gives
// US English, so the result is always a usable locale.
QLocale LanguageLocale(quint16 languageId) {
    for (const TLangId& e : kIds)
        if (e.Id == languageId) {
            // The script is passed explicitly for Chinese so that it doesn't hang on Qt's own
            // guess. 1028, 3076 and 5124 are Traditional; the other Chinese rows, 2052 and 4100,
            // are Simplified.
            if (e.Language == QLocale::Chinese)
                return QLocale(e.Language, languageId == 1028 || languageId == 3076 || languageId == 5124
                                               ? QLocale::TraditionalHanScript
                                               : QLocale::SimplifiedHanScript,
                               e.Territory);
            return QLocale(e.Language, e.Territory);
        }
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

// Returns an empty string for an identifier without a row, which loadModuleFor takes as "no module
// to look for".
QString LanguageAbbreviation(quint16 languageId) {
    for (const TLangId& e : kIds)
        if (e.Id == languageId) return QString::fromLatin1(e.Abbrev);
    return {};
}

// Regional variants share one file, so Belgian French 2060 reads French.lng just as 1036 does.
// LoadLanguageFile relies on these names to work back to the language, so a new file name must
// also be added to its list of identifiers.
QString LanguageFileName(quint16 languageId) {
    switch (languageId) {
    case 1036: case 2060: case 3084: case 4108: case 5132: case 6156:
        return QStringLiteral("French.lng");
    case 1040: case 2064:
        return QStringLiteral("Italian.lng");
    case 1041:
        return QStringLiteral("Japanese.lng");
    case 1042:
        return QStringLiteral("Korean.lng");
    case 1046: case 2070:
        return QStringLiteral("Portuguese.lng");
    case 2052: case 4100:
        return QStringLiteral("Chinese_Sim.lng");
    // Covers the English rows and also every language without a text file of its own here, such as
    // German 1031 or Traditional Chinese 1028.
    default:
        return QStringLiteral("English.lng");
    }
}

QString ProgramFilePath() {
    // Qt knows the application path only once a QCoreApplication exists, so the first call must
    // come after that unless SetProgramFilePath was called before.
    if (g_programFile.isEmpty()) SetProgramFilePath(QCoreApplication::applicationFilePath());
    return g_programFile;
}

QString ProgramFolder() {
    // Called for its side effect: working out the file path also fills g_programFolder.
    if (g_programFolder.isEmpty()) ProgramFilePath();
    return g_programFolder;
}

// Overrides the path Qt would report, and with it the places searched for modules and language
// files. Call it before SelectLanguage, as modules and texts already loaded are not looked up
// again. A relative path is resolved against the current directory at the time of the call.
void SetProgramFilePath(const QString& filePath) {
    const QFileInfo fi(filePath);
    g_programFile = fi.absoluteFilePath();
    g_programFolder = fi.absolutePath();
}

// Empty when no module is registered.
QString LanguageModuleFile() {
    return g_moduleFile;
}

void UnloadLanguageModule() {
    // Makes repeated calls harmless and lets tryModule call this when there is no earlier module.
    if (g_moduleFile.isEmpty()) return;
    // The root must be the same one used in tryModule, or Qt finds no matching registration to
    // remove.
    QResource::unregisterResource(g_moduleFile, QString::fromLatin1(LanguageModuleRoot));
    g_moduleFile.clear();
}

// The module decides the language, and the texts follow it. With French.lng present but no FRA or
// FR module for 1036, the result is 1033 with English texts, so the two don't end up in different
// languages. Callers should go on with the returned identifier, not the one they asked for.
quint16 SelectLanguage(quint16 languageId) {
    quint16 used = languageId;
    // Also fails for an identifier that kIds does not know, so an odd value from settings ends as
    // English too.
    if (!loadModuleFor(used)) {
        // The English module is taken when present; the texts are English either way.
        loadModuleFor(1033);
        used = 1033;
    }
    // Windows read their texts from the table when they are created, so nothing that exists
    // yet needs reloading here.
    LoadLanguage(used);
    // This names the module's language, which can differ from TextLanguageId: 1031 with a DEU
    // module returns 1031, while its texts come from English.lng and count as 1033.
    return used;
}

// Changes the texts only and leaves the registered module as it is; SelectLanguage handles both.
void LoadLanguage(quint16 languageId) {
    LoadLanguageFile(ProgramFolder() + QStringLiteral("/Language/") + LanguageFileName(languageId));
}

// Can be given any path. The language is judged from the file name alone, so a file with an
// unfamiliar name still supplies its texts but is recorded as English.
void LoadLanguageFile(const QString& fileName) {
    const TIniFile ini(fileName);
    TLangState& s = state();
    // The file's language, by its name (a missing file gives the English defaults).
    s.TextLanguage = 1033;
    // The existence check keeps a missing French.lng from being recorded as French while the texts
    // are the English defaults. The list holds one identifier for each non-English file name, so
    // regional variants are recorded under the main one: loading for 3084 gives 1036.
    if (QFileInfo::exists(fileName))
        for (const quint16 id : {quint16(1036), quint16(1040), quint16(1041), quint16(1042), quint16(1046), quint16(2052)})
            if (QFileInfo(fileName).fileName().compare(LanguageFileName(id), Qt::CaseInsensitive) == 0) s.TextLanguage = id;
    // Every slot is written again, so nothing from the previous language survives. A key that the
    // file lacks goes back to its English default.
    for (std::size_t i = 0; i < kTableSize; ++i) {
        const TLangEntry& e = kTable[i];
        s.Texts[i] = ini.ReadString(QStringView(e.Section), QString::number(e.Key),
                                    QString::fromUtf16(e.Default));
    }
}

// Tells which language the texts are really in, which may not be the identifier that was
// requested: 3084 is reported as 1036.
quint16 TextLanguageId() { return state().TextLanguage; }

// Puts the texts back to the state they had before any file was read. The registered module and
// the program path are left alone.
void ResetLanguage() {
    TLangState& s = state();
    s.TextLanguage = 1033;
    for (std::size_t i = 0; i < kTableSize; ++i) s.Texts[i] = QString::fromUtf16(kTable[i].Default);
}

// Gives the Windows font name for a language, which need not be installed; InstallFontSubstitutes
// supplies families to use in its place. LanguageFont reads only the name and size from the
// result.
TLanguageFont LanguageFontSpec(quint16 languageId) {
    switch (languageId) {
    case 1036: case 2060: case 3084: case 4108: case 5132: case 6156:
    case 1040: case 2064: case 1046: case 2070:
        return {QStringLiteral("Tahoma"), 8, 1};
    case 1041:
        return {QStringLiteral("MS UI Gothic"), 9, 128};
    case 2052: case 4100:
        return {QStringLiteral("simsun"), 9, 1};
    // Korean and Traditional Chinese also land here. Tahoma's substitutes include CJK families, so
    // their characters can still be drawn.
    default:
        return {QStringLiteral("Tahoma"), 8, 0};
    }
}

// Matches names without regard to case, so "simsun" and "SimSun" give the same family. It does not
// check whether the returned family is present on the system.
QString InstalledFontFamily(const QString& windowsFontName) {
    // The Windows fonts the program names, and the free families that stand in for them.
    if (windowsFontName.compare(u"Tahoma", Qt::CaseInsensitive) == 0)
        return QStringLiteral("DejaVu Sans");
    if (windowsFontName.compare(u"MS UI Gothic", Qt::CaseInsensitive) == 0)
        return QStringLiteral("Noto Sans CJK JP");
    if (windowsFontName.compare(u"simsun", Qt::CaseInsensitive) == 0)
        return QStringLiteral("Noto Sans CJK SC");
    // Names that are not in the list pass through unchanged, so the function can be applied to any
    // font name.
    return windowsFontName;
}

void InstallFontSubstitutes() {
    // The function runs at application startup and again from each LanguageFont call. The flag
    // keeps the later calls from repeating the work.
    static bool done = false;
    if (done) return;
    done = true;
    for (const char* name : {"Tahoma", "MS UI Gothic", "simsun", "SimSun"}) {
        const QString n = QString::fromLatin1(name);
        // Hangul and other scripts missing from the Latin family fall back to a CJK family.
        QStringList subs{InstalledFontFamily(n)};
        // The preferred family stays first and is not listed twice. Tahoma gets DejaVu Sans, then
        // KR, JP and SC; MS UI Gothic starts with JP, so only KR and SC are added after it.
        for (const char* cjk : {"Noto Sans CJK KR", "Noto Sans CJK JP", "Noto Sans CJK SC"})
            if (!subs.contains(QLatin1String(cjk))) subs << QString::fromLatin1(cjk);
        // Substitutes apply when the named family is missing, so a system that has the real Tahoma
        // goes on using it.
        QFont::insertSubstitutions(n, subs);
    }
}

// Before any window makes a font, so a QFont("Tahoma") anywhere renders legibly.
Q_COREAPP_STARTUP_FUNCTION(InstallFontSubstitutes)

QFont LanguageFont(quint16 languageId) {
    // The startup hook runs only when the application object is created. This call covers a font
    // requested before that.
    InstallFontSubstitutes();
    const TLanguageFont wanted = LanguageFontSpec(languageId);
    // The font keeps its Windows name and Qt picks the actual family when it resolves the font, so
    // code that reads the family back sees "Tahoma" and not the substitute.
    QFont f(wanted.Name);
    // The size is in points, so its height in pixels follows the screen's resolution.
    f.setPointSize(wanted.Size);
    return f;
}
