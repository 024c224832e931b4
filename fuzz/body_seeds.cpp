// Writes a handful of valid bodies into the folder given, as a starting corpus for the fuzzer.

#include "richview/BodyFormat.h"
#include "richview/PictureStore.h"
#include "richview/StyleSheet.h"

#include <QDir>
#include <QFile>
#include <QImage>

// Writes one body in the saved format to dir/name, replacing a file of that name from an earlier
// run.
static void save(const QString& dir, const char* name, const Body& body)
{
    QFile f(QDir(dir).filePath(QString::fromLatin1(name)));
    if (f.open(QIODevice::WriteOnly))
        f.write(BodyWriter::write(body));
}

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir);
    const StyleSheet sheet = StyleSheet::createDefault();

    Body plain;
    plain.paragraphs = {{0, {{BodyItem::Kind::Text, 0, "Hello", -1}}}};
    save(dir, "plain.rvf", plain);

    // Starts from the plain body, but the paragraphs are replaced as a whole below, so "Hello"
    // appears only in plain.rvf.
    Body full = plain;
    TextStyle bold = sheet.textStyle(0);
    bold.bold = true;
    bold.backColor = Qt::yellow;
    // The new style goes behind the default ones, so their indexes stay as they were.
    full.textStyles = QList<TextStyle>(sheet.textStyles()) << bold;
    ParaStyle tabs = sheet.paraStyle(1);
    tabs.leftIndent = 40;
    // A negative indent beside a larger positive one, and below it three tab stops of different
    // kinds.
    tabs.firstIndent = -20;
    tabs.tabs = {{100, TabAlign::Left}, {200, TabAlign::Decimal}, {300, TabAlign::Bar}};
    full.paraStyles = QList<ParaStyle>(sheet.paraStyles()) << tabs;
    full.background = Qt::white;
    full.layout = BodyLayout{};
    full.properties = QStringList{"author=fuzz"};
    full.pictures = {PictureStore::fromImage(QImage(4, 3, QImage::Format_RGB32))};
    // The picture item carries 0, the place of the only entry in pictures, where text items carry
    // -1. The non-ASCII text takes two, three and four bytes a character in UTF-8, the last being
    // a surrogate pair in QString. An empty text item follows, then a style index meant to be
    // unknown.
    full.paragraphs = {{2,
                        {{BodyItem::Kind::Text, 6, "bold\tvalue 1.5", -1},
                         {BodyItem::Kind::Picture, 0, {}, 0},
                         {BodyItem::Kind::Text, 1, QString::fromUtf8("é ☃ 𝄞"), -1}}},
                       {0, {{BodyItem::Kind::Text, 3, {}, -1}}},
                       {1, {{BodyItem::Kind::Text, 9, "unknown style", -1}}}};
    save(dir, "full.rvf", full);
    return 0;
}
