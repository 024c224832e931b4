/*
 * Decides what happens to a stored attachment reference without opening anything itself.
 * planAttachmentOpening takes one of two paths: kind 0 is parsed as a web address and checked
 * against a short list of schemes, while other kinds become an absolute file path that runsCode
 * examines. The plan starts out as Refuse, so a branch that returns early only has to fill in the
 * text. The caller acts on the returned plan.
 */
#include "activity/AttachmentOpening.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

namespace {
// Entries are lower case and carry no dot, because runsCode looks up the lowered text after the
// last dot. An entry written as ".exe" or "EXE" would never match.
const QSet<QString>& codeSuffixes()
{
    static const QSet<QString> suffixes{// programs and installers
                                        "exe", "com", "scr", "pif", "cpl", "msi", "msp", "mst", "msc", "application",
                                        "appref-ms", "gadget", "xbap", "jar", "jnlp", "appimage", "run", "bin", "deb",
                                        "rpm", "pkg", "dmg", "app", "msix", "msixbundle", "appx", "appinstaller",
                                        "diagcab", "xll",
                                        // disk images, which open as drives holding programs
                                        "iso", "img", "vhd", "vhdx",
                                        // scripts
                                        "bat", "cmd", "vb", "vbs", "vbe", "js", "jse", "ws", "wsf", "wsh", "wsc", "sct",
                                        "hta", "ps1", "psm1", "psd1", "ps1xml", "reg", "inf", "chm", "sh", "bash",
                                        "zsh", "csh", "ksh", "fish", "py", "pyw", "pl", "rb", "php", "command", "tool",
                                        // shortcuts
                                        "lnk", "url", "scf", "desktop", "settingcontent-ms", "library-ms"};
    return suffixes;
}

const QSet<QString>& webSchemes()
{
    static const QSet<QString> schemes{"http", "https", "ftp", "mailto"};
    return schemes;
}
} // namespace

bool runsCode(const QString& path)
{
    QString name = QFileInfo(path).fileName();
    // Windows ignores trailing dots and blanks: "setup.exe. " runs as a program.
    while (name.endsWith('.') || name.endsWith(' '))
        name.chop(1);
    const qsizetype dot = name.lastIndexOf('.');
    // Only the last suffix counts: "report.pdf.EXE" gives "exe" and matches, "setup.exe.txt" gives
    // "txt" and does not. A name without a dot skips the lookup.
    if (dot >= 0 && codeSuffixes().contains(name.mid(dot + 1).toLower()))
        return true;
#ifndef Q_OS_WIN
    const QFileInfo info(path);
    // Directories usually carry the execute bit too, so isFile keeps ordinary folders from being
    // reported as programs.
    if (info.isFile() && info.isExecutable())
        return true;
#endif
    return false;
}

AttachmentOpening planAttachmentOpening(int kind, const QString& reference, const QString& baseDir)
{
    AttachmentOpening plan;
    if (kind == 0) {
        const QUrl url(reference.trimmed(), QUrl::TolerantMode);
        const QString scheme = url.scheme().toLower();
        const bool needsHost = scheme != QLatin1String("mailto");
        if (!url.isValid() || !webSchemes().contains(scheme) || (needsHost && url.host().isEmpty()) ||
            (!needsHost && url.path().isEmpty())) {
            plan.text = "Only web addresses beginning with http://, https://, ftp:// or mailto: are opened from "
                        "here. This attachment was not opened:\n" +
                        reference;
            return plan;
        }
        plan.action = AttachmentOpening::Action::Open;
        plan.target = url.toString(QUrl::FullyEncoded);
        return plan;
    }

    QString path = reference;
    if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        path = QUrl(path).toLocalFile();
    // An empty path would otherwise resolve to baseDir itself, and the folder would open.
    if (path.trimmed().isEmpty()) {
        plan.text = "This attachment names no file.";
        return plan;
    }
    // An absolute path ignores baseDir. Cleaning resolves "..", so the suffix test and the
    // question both see the final name: "docs/../setup.exe" under "/home/u" becomes
    // "/home/u/setup.exe".
    const QString full = QDir::cleanPath(QDir(baseDir).absoluteFilePath(path));
    // A file address, never a bare name: a reference such as "-x" cannot pass for an option.
    plan.target = QUrl::fromLocalFile(full).toString(QUrl::FullyEncoded);
    if (runsCode(full)) {
        plan.action = AttachmentOpening::Action::Confirm;
        plan.text = "This attachment is a program, script, shortcut or installer and may change your computer:\n" +
                    QDir::toNativeSeparators(full) + "\n\nOpen it anyway?";
    }
    else {
        plan.action = AttachmentOpening::Action::Open;
    }
    return plan;
}
