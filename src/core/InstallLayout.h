// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

// Every fixed path of the installation, as the program spells it.
namespace kelvanor::layout {

inline constexpr std::string_view kInstallDir = "C:\\KELVANOR";
inline constexpr std::string_view kIniPath = "C:\\KELVANOR\\KELVANOR.INI";
inline constexpr std::string_view kDirList = "C:\\KELVANOR\\SELDIR.XLT";
inline constexpr std::string_view kFileList = "C:\\KELVANOR\\SELFIL.XLT";
inline constexpr std::string_view kFoundList = "C:\\KELVANOR\\FNDFIL.XLT";
inline constexpr std::string_view kSafeArea = "C:\\KELVANOR\\SaveArea";
inline constexpr std::string_view kSafeAreaPattern = "C:\\KELVANOR\\SaveArea\\*.*";
inline constexpr std::string_view kSplashMarker = "C:\\KELVANOR\\REG.HWD";
inline constexpr std::string_view kDriveErrorFile = "C:\\KELVANOR\\DVERR.XLT";
inline constexpr std::string_view kDriveInfoFile = "C:\\KELVANOR\\DDRIVE.XLT";
inline constexpr std::string_view kSpaceViewer = "C:\\KELVANOR\\WSPACE.EXE";
inline constexpr std::string_view kStarter = "C:\\KELVANOR\\ZRSTART.EXE";
inline constexpr std::string_view kMainProgram = "C:\\KELVANOR\\ZRKELVA.EXE";
inline constexpr std::string_view kUninstaller = "C:\\KELVANOR\\UNINST.EXE";
inline constexpr std::string_view kUninstallerCopy = "C:\\UNZRKELVA.EXE";
inline constexpr std::string_view kReadme = "C:\\KELVANOR\\README.DOC";
inline constexpr std::string_view kHelpFile = "C:\\KELVANOR\\KELVANOR.HLP";
inline constexpr std::string_view kWebPage = "C:\\KELVANOR\\KELVANOR.HTM";
// What the program's own documents are, whatever their names suggest to a
// desktop (a .HLP file is Windows help to one, a .DOC file a Word document):
// the help and the page are HTML, the readme plain text.
inline constexpr std::string_view kHtmlType = "text/html";
inline constexpr std::string_view kPlainTextType = "text/plain";
inline constexpr std::string_view kRemovablePicture = "C:\\KELVANOR\\HREMO.BMP";
inline constexpr std::string_view kDiskPicture = "C:\\KELVANOR\\HDISK.BMP";
inline constexpr std::string_view kCdRomPicture = "C:\\KELVANOR\\HCDRO.BMP";
inline constexpr std::string_view kProgramIcon = "C:\\KELVANOR\\kelvanor.png";

// How the desktop knows the program's windows: the application's name (the
// class of every window, the name screen readers say) and the desktop-file ID
// of its menu entry (kelvanor.desktop), whose StartupWMClass= is that name.
inline constexpr std::string_view kApplicationName = "ZR Kelvanor";
// The program's title: its main window's, and the name a screen reader says
// for its splash window.
inline constexpr std::string_view kProgramTitle = "ZR Kelvanor v 2.0 - Disk Manager";
inline constexpr std::string_view kDesktopFileName = "kelvanor";

// The program's icon in the desktop's icon theme (hicolor), where the package
// puts it.
inline constexpr std::string_view kThemeIconName = "zr-kelvanor";

// Notice programs started by name.
inline constexpr std::string_view kNoConfigNotice = "C:\\KELVANOR\\ERR20.EXE";
inline constexpr std::string_view kNoWindowsDirNotice = "C:\\KELVANOR\\err47.exe";
inline constexpr std::string_view kNoInstallFlagNotice = "C:\\KELVANOR\\err70.exe";
inline constexpr std::string_view kDriveErrorNotice = "C:\\KELVANOR\\ERR72.EXE";
inline constexpr std::string_view kNoDirListNotice = "C:\\KELVANOR\\ERR73.EXE";
inline constexpr std::string_view kNoFileListNotice = "C:\\KELVANOR\\ERR74.EXE";
inline constexpr std::string_view kEmptySafeAreaNotice = "C:\\KELVANOR\\ERR75.EXE";

// The notice program of each probe status 1 to 12 (index = status).
inline constexpr std::string_view kStatusNotices[13] = {
    "",
    "C:\\KELVANOR\\ERR32.EXE", // 1 the file is not there
    "C:\\KELVANOR\\ERR27.EXE", // 2 path not found
    "C:\\KELVANOR\\ERR28.EXE", // 3 device unavailable
    "C:\\KELVANOR\\ERR26.EXE", // 4 disk not ready
    "C:\\KELVANOR\\ERR33.EXE", // 5 device input/output error
    "C:\\KELVANOR\\ERR34.EXE", // 6 disk full
    "C:\\KELVANOR\\ERR35.EXE", // 7 bad file name
    "C:\\KELVANOR\\ERR36.EXE", // 8 bad file name or number
    "C:\\KELVANOR\\ERR37.EXE", // 9 bad file mode
    "C:\\KELVANOR\\ERR40.EXE", // 10 file already open
    "C:\\KELVANOR\\ERR41.EXE", // 11 input past end of file
    "C:\\KELVANOR\\ERR29.EXE", // 12 any other failure
};

// File names (in the install directory) of every notice program.
inline constexpr std::string_view kNoticeNames[] = {
    "ERR20.EXE", "ERR26.EXE", "ERR27.EXE", "ERR28.EXE", "ERR29.EXE", "ERR32.EXE", "ERR33.EXE",
    "ERR34.EXE", "ERR35.EXE", "ERR36.EXE", "ERR37.EXE", "ERR40.EXE", "ERR41.EXE", "err47.exe",
    "err70.exe", "ERR72.EXE", "ERR73.EXE", "ERR74.EXE", "ERR75.EXE",
};

// The first drive letter given to a volume mounted for the desktop.
inline constexpr char kFirstVolumeLetter = 'E';

// The saved tree of a drive: its letter followed by "Tree", in the working
// directory C:\KELVANOR (CTree for drive C).
inline std::string TreeFileName(char driveLetter) {
    return std::string(kInstallDir) + "\\" + driveLetter + "Tree";
}

// C:\KELVANOR\BUTnn.BMP
inline std::string PicturePath(int number) {
    return std::string(kInstallDir) + "\\BUT" + std::to_string(number) + ".BMP";
}

// The Run key value that starts the program at log-in.
inline constexpr std::string_view kRunValueName = "ZR Kelvanor";

} // namespace kelvanor::layout
