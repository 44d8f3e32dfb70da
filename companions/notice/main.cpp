// SPDX-License-Identifier: GPL-3.0-or-later
// kelvanor-notice: the notice program, installed under every notice name of
// C:\KELVANOR; the name it was started under chooses its message.

#include "notice/NoticeTexts.h"
#include "notice/NoticeWindow.h"
#include "platform/Host.h"
#include "services/ProgramIdentity.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    kelvanor::SetUpProgramIdentity();
    const std::string_view name = kelvanor::notice::ProgramBaseName(argc > 0 ? argv[0] : "");
    const kelvanor::platform::Host host = kelvanor::platform::Host::FromEnvironment();
    kelvanor::notice::NoticeWindow window(kelvanor::notice::NoticeFor(name, host));
    window.exec();
    return 0;
}
