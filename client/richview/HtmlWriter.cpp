/*
 * Turns a document into one HTML page, built in memory and appended to the device in a single
 * write. The body is made first, block by block and fragment by fragment, because the head holds
 * rules for just the style numbers the body turned out to use. Picture files are written during
 * that same walk, each when it is first met. Style numbers become class names, so the page's spans
 * and paragraphs agree with its style rules, or with a linked sheet that uses the same names.
 */
#include "richview/HtmlWriter.h"

#include "richview/PictureStore.h"
#include "richview/StyleFormats.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

using namespace StyleFormats;

namespace {

// Body text: a line break within a paragraph becomes a break in the page.
QString pageText(const QString& text)
{
    // Escaping has to come first: the other way round, the angle brackets of the inserted break
    // would be escaped too and show up as text.
    return HtmlWriter::escaped(text).replace(QChar::LineSeparator, QLatin1String("<br>"));
}

QString cssColor(const QColor& c)
{
    // Alpha is dropped: a half-transparent colour is written as its plain red, green and blue.
    return c.name(QColor::HexRgb);
}

QString textCss(const TextStyle& s)
{
    QString css = QStringLiteral("font-family: %1; font-size: %2pt;")
                      .arg(HtmlWriter::cssFontFamily(s.fontName), QString::number(s.size));
    css += s.bold ? QLatin1String(" font-weight: bold;") : QLatin1String(" font-weight: normal;");
    css += s.italic ? QLatin1String(" font-style: italic;") : QLatin1String(" font-style: normal;");
    QStringList decoration;
    if (s.underline)
        decoration << QStringLiteral("underline");
    if (s.strikeOut)
        decoration << QStringLiteral("line-through");
    // Both lines share one CSS property, and a second declaration would replace the first. Text
    // that is underlined and struck out therefore gets "underline line-through".
    css += QStringLiteral(" text-decoration: %1;")
               .arg(decoration.isEmpty() ? QStringLiteral("none") : decoration.join(' '));
    css += QStringLiteral(" color: %1;").arg(cssColor(s.color));
    // An invalid colour means no background. Its name would be #000000, which would put the text
    // on black.
    if (s.backColor.isValid())
        css += QStringLiteral(" background-color: %1;").arg(cssColor(s.backColor));
    return css;
}

QString paraCss(const ParaStyle& s)
{
    // Indexed by the value of the alignment with no range check, so the order here must follow the
    // enumerators: value 2 gives "center".
    static const char* const align[] = {"left", "right", "center", "justify"};
    // CSS lists margins as top, right, bottom, left, hence the right indent before the left.
    // Indents of 10 left, 5 right and 20 first give "margin: 0 5px 0 10px; text-indent: 20px".
    QString css = QStringLiteral("text-align: %1; margin: 0 %2px 0 %3px; text-indent: %4px;")
                      .arg(QLatin1String(align[int(s.alignment)]))
                      .arg(s.rightIndent)
                      .arg(s.leftIndent)
                      .arg(s.firstIndent);
    if (s.background.isValid())
        css += QStringLiteral(" background-color: %1;").arg(cssColor(s.background));
    return css;
}

QString extension(const QByteArray& format)
{
    return format == "jpeg" ? QStringLiteral("jpg") : QString::fromLatin1(format);
}

} // namespace

bool HtmlWriter::write(const QTextDocument* doc, const StyleSheet& sheet, QIODevice* out, const Options& options,
                       QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };

    // Pictures next to the page are referred to by name, others by their full address.
    const auto* pageFile = qobject_cast<const QFile*>(out);
    // Stays empty for a device that is not a QFile, such as a buffer. Pictures then go to the
    // current directory unless a folder is given, and are referred to by full address.
    const QString pageFolder = pageFile ? QFileInfo(pageFile->fileName()).absolutePath() : QString();
    const QDir imageDir(options.imageFolder.isEmpty() ? (pageFolder.isEmpty() ? QDir::currentPath() : pageFolder)
                                                      : options.imageFolder);
    // A relative image folder is resolved against the current directory, not the page's. A
    // subfolder of the page's folder does not count as next to it, so it gets full addresses.
    const bool relative = !pageFolder.isEmpty() && imageDir.absolutePath() == QDir(pageFolder).absolutePath();

    const PictureStore* pictures = PictureStore::find(doc);
    QHash<QString, QString> written; // picture name -> its reference in the page
    int number = 1;
    // Saves a picture the first time its name is met and answers the same reference afterwards.
    // The answer is empty both for a name the store lacks and for a file that cannot be written;
    // the caller tells the two apart.
    auto pictureRef = [&](const QString& name) -> QString {
        auto known = written.constFind(name);
        if (known != written.cend())
            return *known;
        const BodyPicture* p = pictures ? pictures->picture(name) : nullptr;
        if (!p)
            return {};
        // The number runs on across all pictures of the page. With prefix "img" and an existing
        // img1.png, the first PNG becomes img2.png and the next picture starts at 3.
        QString file;
        do
            file = options.imagePrefix + QString::number(number++) + '.' + extension(p->format);
        while (imageDir.exists(file));
        QFile f(imageDir.filePath(file));
        if (!f.open(QIODevice::WriteOnly) || f.write(p->data) != p->data.size())
            return {};
        const QString ref = relative
                                ? QUrl(file).toString(QUrl::FullyEncoded)
                                : QUrl::fromLocalFile(imageDir.absoluteFilePath(file)).toString(QUrl::FullyEncoded);
        written.insert(name, ref);
        return ref;
    };

    const QString ts = options.classPrefix + QStringLiteral("ts");
    const QString ps = options.classPrefix + QStringLiteral("ps");
    QSet<int> usedText;
    QSet<int> usedPara;
    QString body;
    QString failure;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        // A number the sheet does not have falls back to style 0, so that each class used in the
        // body has a rule to go with it.
        const int para = sheet.hasParaStyle(paraStyleOf(block.blockFormat())) ? paraStyleOf(block.blockFormat()) : 0;
        usedPara.insert(para);
        body += QStringLiteral("<p class=\"%1%2\">").arg(ps).arg(para);
        bool empty = true;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat cf = fragment.charFormat();
            if (isPicture(cf)) {
                const QTextImageFormat img = cf.toImageFormat();
                const QString ref = pictureRef(img.name());
                // A name unknown to the store is passed over silently. A failed save is
                // remembered, but the walk goes on so that the rest of the page is still written.
                if (ref.isEmpty()) {
                    if (pictures && pictures->picture(img.name()))
                        failure = QStringLiteral("Cannot write a picture file in %1.").arg(imageDir.absolutePath());
                    continue;
                }
                // Neighbouring characters with the same format form one fragment, so the same
                // picture inserted three times in a row arrives as one fragment of length 3.
                for (int i = 0; i < fragment.length(); ++i)
                    body += QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%3\" alt=\"\">")
                                .arg(pageText(ref))
                                .arg(qRound(img.width()))
                                .arg(qRound(img.height()));
                empty = false;
                continue;
            }
            const int style = sheet.hasTextStyle(textStyleOf(cf)) ? textStyleOf(cf) : 0;
            usedText.insert(style);
            // The text is filled in last: a "%1" typed in the document would otherwise be taken
            // for a placeholder by a later arg().
            body += QStringLiteral("<span class=\"%1%2\">%3</span>").arg(ts).arg(style).arg(pageText(fragment.text()));
            empty = false;
        }
        // A paragraph without content would collapse to no height in a browser; the break keeps
        // its line. One whose pictures were all left out is treated the same way.
        if (empty)
            body += QLatin1String("<br>");
        body += QLatin1String("</p>\n");
    }

    QString page = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n")
                       .arg(pageText(options.title));
    if (!options.externalStyleSheet.isEmpty())
        page += QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"%1\">\n")
                    .arg(pageText(options.externalStyleSheet));
    page += QLatin1String("<style type=\"text/css\">\np { margin-top: 0; margin-bottom: 0; white-space: pre-wrap; }\n");
    if (options.externalStyleSheet.isEmpty()) {
        // A QSet has no stable order; sorting gives the same document the same page each time.
        QList<int> text(usedText.begin(), usedText.end());
        std::sort(text.begin(), text.end());
        for (int n : text)
            page += QStringLiteral(".%1%2 { %3 }\n").arg(ts).arg(n).arg(textCss(sheet.textStyle(n)));
        QList<int> paras(usedPara.begin(), usedPara.end());
        std::sort(paras.begin(), paras.end());
        for (int n : paras)
            page += QStringLiteral(".%1%2 { %3 }\n").arg(ps).arg(n).arg(paraCss(sheet.paraStyle(n)));
    }
    // Placed after the class rules, so that an added rule of equal weight wins over them.
    if (!options.extraStyles.isEmpty())
        page += options.extraStyles + QLatin1Char('\n');
    page += QLatin1String("</style>\n</head>\n<body>\n");
    page += body;
    page += QLatin1String("</body>\n</html>\n");

    if (!out->isSequential() && !out->seek(out->size()))
        return fail(QStringLiteral("Cannot append to the page: %1").arg(out->errorString()));
    const QByteArray bytes = page.toUtf8();
    if (out->write(bytes) != bytes.size())
        return fail(QStringLiteral("Cannot write the page: %1").arg(out->errorString()));
    // Told only now, with the page already written: a false answer for a picture still leaves a
    // complete page without it.
    if (!failure.isEmpty())
        return fail(failure);
    return true;
}

// One pass over the characters, so the ampersand of a reference just added is not escaped again.
// Single quotes stay as they are, so an attribute holding the result must use double quotes.
QString HtmlWriter::escaped(const QString& text)
{
    QString out;
    out.reserve(text.size() + 16);
    for (QChar c : text) {
        switch (c.unicode()) {
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString HtmlWriter::cssFontFamily(const QString& name)
{
    // Names come from bodies: nothing in one may end the string, the rule or the style element.
    QString out = QStringLiteral("'");
    out.reserve(name.size() + 2);
    for (QChar c : name) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            continue;
        switch (c.unicode()) {
        case '\'':
        case '"':
        case '\\':
        case '<':
        case '>':
        case '{':
        case '}':
        case ';':
            continue;
        default:
            out += c;
        }
    }
    return out + QLatin1Char('\'');
}
