// The body format: round trip through the editor, merging style tables, old and new readers, bad input.

#include "BodySteps.h"
#include "richview/BodyFormat.h"
#include "richview/PictureStore.h"
#include "richview/RichEditor.h"
#include "richview/StyleFormats.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QtEndian>

using namespace StyleFormats;

namespace {

struct Run {
    QString text;
    int style;
    bool operator==(const Run& o) const { return text == o.text && style == o.style; }
};
// The paragraphs of a document as (paragraph style, runs); pictures show as "[P]".
using Paragraphs = QList<QPair<int, QList<Run>>>;

Paragraphs paragraphs(const QTextDocument* doc)
{
    Paragraphs out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QList<Run> runs;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QString text = isPicture(f.charFormat()) ? QString("[P]").repeated(f.length()) : f.text();
            const int style = textStyleOf(f.charFormat());
            if (!runs.isEmpty() && runs.last().style == style)
                runs.last().text += text;
            else
                runs.append({text, style});
        }
        out.append({paraStyleOf(b.blockFormat()), runs});
    }
    return out;
}

quint32 u32At(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}
void putU32(QByteArray& b, qsizetype at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}

// Offset of the chunk with this tag (its tag's first byte), or -1.
qsizetype chunkAt(const QByteArray& body, const char* tag)
{
    for (qsizetype at = 8; at + 8 <= body.size(); at += 8 + u32At(body, at + 4)) {
        if (body.mid(at, 4) == tag)
            return at;
    }
    return -1;
}

QByteArray chunk(const char* tag, const QByteArray& payload)
{
    QByteArray c(tag, 4);
    c.append(4, '\0');
    putU32(c, 4, quint32(payload.size()));
    return c + payload;
}

QByteArray tinyPng(QColor color = Qt::red)
{
    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(color);
    return PictureStore::fromImage(img).data;
}

// A paragraph as text, pictures by their bytes: what two readers must agree on.
QString describe(const BodyParagraph& p, const QList<BodyPicture>& pictures)
{
    QString out = QString::number(p.paraStyle) + ':';
    for (const BodyItem& item : p.items) {
        if (item.kind == BodyItem::Kind::Text) {
            out += QStringLiteral("[%1]%2").arg(item.style).arg(item.text);
        }
        else {
            const BodyPicture& pic = pictures.at(item.picture);
            out += QStringLiteral("[%1 picture %2 %3x%4 %5]")
                       .arg(item.style)
                       .arg(QString::fromLatin1(pic.format))
                       .arg(pic.width)
                       .arg(pic.height)
                       .arg(QString::fromLatin1(pic.data.toHex()));
        }
    }
    return out;
}

void select(RichEditor& e, int from, int to)
{
    QTextCursor c = e.textCursor();
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    e.setTextCursor(c);
}

} // namespace

class TestBody : public QObject {
    Q_OBJECT
    StyleSheet sheet;
    std::unique_ptr<RichEditor> editor;

    // A document with every kind of content: added styles, tabs, pictures, non-ASCII, an empty paragraph.
    QByteArray sampleBody(StyleSheet& styles)
    {
        RichEditor e(&styles);
        e.addLine("Title", 1, 1);
        e.addLine(QString::fromUtf8("naïve café ☃ 𝄞\tx"), 0);
        e.addLine("", 3);
        e.addLine("pic:", 0);
        TextStyle red = styles.textStyle(0);
        red.color = Qt::red;
        red.backColor = Qt::yellow;
        red.strikeOut = true;
        ParaStyle tabbed = styles.paraStyle(0);
        tabbed.leftIndent = 40;
        tabbed.tabs = {{96, TabAlign::Decimal}, {192, TabAlign::Bar}};
        select(e, 6, 11);
        e.applyTextStyle(styles.findOrAddTextStyle(red));
        e.applyParaStyle(styles.findOrAddParaStyle(tabbed));
        QTextCursor c = e.textCursor();
        c.movePosition(QTextCursor::End);
        e.setTextCursor(c);
        e.insertPicture(PictureStore::fromData(tinyPng()));
        e.setBackgroundColor(QColor(250, 250, 240));
        e.setDocumentProperties({"author=ANNA"});
        return e.saveBody();
    }

private slots:
    void init()
    {
        sheet = StyleSheet::createDefault();
        editor = std::make_unique<RichEditor>(&sheet);
    }

    void roundTrip()
    {
        StyleSheet source = StyleSheet::createDefault();
        RichEditor original(&source);
        QVERIFY(original.loadBody(sampleBody(source)));
        const QByteArray bytes = original.saveBody();

        QString error;
        QVERIFY2(editor->loadBody(bytes, &error), qPrintable(error));
        QCOMPARE(paragraphs(editor->document()), paragraphs(original.document()));
        QCOMPARE(editor->document()->toPlainText(), original.document()->toPlainText());
        QCOMPARE(sheet.textStyles(), source.textStyles());
        QCOMPARE(sheet.paraStyles(), source.paraStyles());
        QCOMPARE(editor->backgroundColor(), QColor(250, 250, 240));
        QCOMPARE(editor->documentProperties(), QStringList{"author=ANNA"});
        QVERIFY(!editor->isModified());
        QVERIFY(!editor->document()->isUndoAvailable());
        // The picture's bytes come back unchanged, and it is shown at its size.
        QCOMPARE(editor->saveBody(), bytes);
        const QTextBlock last = editor->document()->lastBlock();
        auto lastFragment = last.end();
        --lastFragment;
        const QTextImageFormat img = lastFragment.fragment().charFormat().toImageFormat();
        QCOMPARE(img.width(), 3.0);
        QCOMPARE(
            editor->document()->resource(QTextDocument::ImageResource, img.name()).value<QImage>().pixelColor(0, 0),
            QColor(Qt::red));
        // The tab stops and the added style show as the sheet says.
        const QTextBlock second = editor->document()->begin().next();
        QCOMPARE(second.blockFormat().leftMargin(), 40.0);
        QCOMPARE(second.blockFormat().tabPositions().size(), 2);
        QCOMPARE(second.begin().fragment().charFormat().background().color(), QColor(Qt::yellow));
    }

    // A loaded body is ready to edit: typing at the start continues its first run's style.
    void editingAfterLoad()
    {
        RichEditor source(&sheet);
        source.addLine("Heading", 1, 1);
        source.addLine("body", 0);
        const QByteArray bytes = source.saveBody();
        editor->addLine("old", 3);
        QSignalSpy textStyle(editor.get(), &RichEditor::curTextStyleChanged);
        QVERIFY(editor->loadBody(bytes));
        QCOMPARE(textStyle.size(), 1);
        QCOMPARE(editor->currentTextStyle(), 1);
        QCOMPARE(editor->currentParaStyle(), 1);
        QCOMPARE(editor->textCursor().position(), 0);
        QTest::keyClicks(editor.get(), "My ");
        QCOMPARE(paragraphs(editor->document()).first().second, (QList<Run>{{"My Heading", 1}}));
        QVERIFY(editor->isModified());
        editor->undo();
        QCOMPARE(editor->document()->toPlainText(), QString("Heading\nbody"));
        QVERIFY(!editor->isModified());
    }

    // Equal styles are reused, others appended as not standard, and the numbers follow.
    void mergeIntoTheSheet()
    {
        StyleSheet source = StyleSheet::createDefault();
        TextStyle green = source.textStyle(0);
        green.color = Qt::green;
        TextStyle big = source.textStyle(0);
        big.size = 20;
        const int sourceGreen = source.addTextStyle(green); // 6
        const int sourceBig = source.addTextStyle(big);     // 7
        RichEditor e(&source);
        e.addLine("g", sourceGreen);
        e.addLine("b", sourceBig);
        e.addLine("h", 1);

        const int known = sheet.addTextStyle(big); // this sheet knows "big" already, as 6
        TextStyle other = sheet.textStyle(2);
        other.italic = true;
        sheet.addTextStyle(other);
        QVERIFY(editor->loadBody(e.saveBody()));
        QCOMPARE(sheet.textStyleCount(), 9);
        QCOMPARE(sheet.textStyle(8), green);
        QVERIFY(!sheet.textStyle(8).standard);
        const Paragraphs p = paragraphs(editor->document());
        QCOMPARE(p[0].second.first().style, 8);
        QCOMPARE(p[1].second.first().style, known);
        QCOMPARE(p[2].second.first().style, 1);
        // Loading it again adds nothing.
        QVERIFY(editor->loadBody(e.saveBody()));
        QCOMPARE(sheet.textStyleCount(), 9);
    }

    // Without tables (the Create Document window's bodies) numbers are the sheet's; unknown ones read 0.
    void withoutTables()
    {
        TextStyle big = sheet.textStyle(0);
        big.size = 30;
        const int n = sheet.addTextStyle(big);
        RichEditor create(&sheet);
        create.setSaveOptions(BodySaveOptions::withoutStyles());
        create.addLine("a", n);
        create.insertPicture(QImage(2, 2, QImage::Format_RGB32));
        const QByteArray bytes = create.saveBody();
        QCOMPARE(chunkAt(bytes, "TSTY"), -1);
        QCOMPARE(chunkAt(bytes, "PSTY"), -1);
        QCOMPARE(chunkAt(bytes, "LAYT"), -1);
        QVERIFY(chunkAt(bytes, "BODY") > 0);

        QVERIFY(editor->loadBody(bytes));
        QCOMPARE(paragraphs(editor->document()).first().second.first().style, n);
        QCOMPARE(editor->itemCount(), 2);

        StyleSheet small = StyleSheet::createDefault();
        RichEditor other(&small);
        QVERIFY(other.loadBody(bytes));
        QCOMPARE(paragraphs(other.document()).first().second.first().style, 0);
        QCOMPARE(small.textStyleCount(), 6);
    }

    void numbersOutsideTheTablesReadZero()
    {
        Body body;
        body.textStyles = QList<TextStyle>{sheet.textStyle(3)};
        body.paraStyles = QList<ParaStyle>{sheet.paraStyle(1)};
        body.paragraphs = {{5, {{BodyItem::Kind::Text, 0, "in", -1}, {BodyItem::Kind::Text, 9, "out", -1}}}};
        QVERIFY(editor->loadBody(BodyWriter::write(body)));
        const Paragraphs p = paragraphs(editor->document());
        QCOMPARE(p.first().first, 0);
        QCOMPARE(p.first().second, (QList<Run>{{"in", 3}, {"out", 0}}));
    }

    void unknownPicturesAreSkipped_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("unknown format") << QByteArray("tiff") << QByteArray("II*\0", 4);
        QTest::newRow("bytes of another format") << QByteArray("png") << QByteArray("GIF89a....");
        QTest::newRow("no bytes") << QByteArray("jpeg") << QByteArray();
    }
    void unknownPicturesAreSkipped()
    {
        QFETCH(QByteArray, format);
        QFETCH(QByteArray, data);
        Body body;
        body.pictures = {{format, data, 10, 10}, {"png", tinyPng(), 3, 2}};
        body.paragraphs = {{0,
                            {{BodyItem::Kind::Text, 0, "a", -1},
                             {BodyItem::Kind::Picture, 0, {}, 0},
                             {BodyItem::Kind::Picture, 0, {}, 1},
                             {BodyItem::Kind::Text, 0, "b", -1}}},
                           {0, {{BodyItem::Kind::Picture, 0, {}, 0}}}};
        QVERIFY(editor->loadBody(BodyWriter::write(body)));
        QCOMPARE(editor->document()->toPlainText(), QString("a") + QChar(QChar::ObjectReplacementCharacter) + "b\n");
    }

    // What a later version adds without raising the version: chunks, item kinds, record fields.
    void laterAdditionsAreSkipped()
    {
        QByteArray bytes = sampleBody(sheet);
        sheet = StyleSheet::createDefault();
        QVERIFY(editor->loadBody(bytes));
        const Paragraphs expected = paragraphs(editor->document());

        // A new chunk before the text.
        bytes.insert(chunkAt(bytes, "BODY"), chunk("NEW!", QByteArray(37, 'x')));
        // A text style record grown by 6 bytes.
        const qsizetype tsty = chunkAt(bytes, "TSTY");
        const qsizetype rec = tsty + 12;
        const quint32 len = u32At(bytes, rec);
        bytes.insert(rec + 4 + len, QByteArray(6, '\x7f'));
        putU32(bytes, rec, len + 6);
        putU32(bytes, tsty + 4, u32At(bytes, tsty + 4) + 6);
        // An item of a new kind at the start of the first paragraph.
        const qsizetype body = chunkAt(bytes, "BODY");
        const qsizetype firstItemCount = body + 8 + 4 + 4;
        putU32(bytes, firstItemCount, u32At(bytes, firstItemCount) + 1);
        QByteArray item("\x09\x05\0\0\0abcde", 10);
        bytes.insert(firstItemCount + 4, item);
        putU32(bytes, body + 4, u32At(bytes, body + 4) + quint32(item.size()));

        sheet = StyleSheet::createDefault();
        QString error;
        QVERIFY2(editor->loadBody(bytes, &error), qPrintable(error));
        QCOMPARE(paragraphs(editor->document()), expected);
    }

    void badInput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        StyleSheet s = StyleSheet::createDefault();
        const QByteArray good = sampleBody(s);
        auto patched = [&](const char* tag, int offset, quint32 value) {
            QByteArray b = good;
            putU32(b, chunkAt(b, tag) + offset, value);
            return b;
        };
        QTest::newRow("empty") << QByteArray() << "empty";
        QTest::newRow("text file") << QByteArray("Hello, this is not a body.") << "not a document body";
        QTest::newRow("newer version") << QByteArray(good).replace(4, 2, "\x02\x00") << "version 2";
        QTest::newRow("no end mark") << good.left(good.size() - 8) << "end mark";
        QTest::newRow("no text part") << good.left(8) + chunk("END.", {}) << "no text part";
        QTest::newRow("two text parts")
            << QByteArray(good).insert(chunkAt(good, "END."),
                                       good.mid(chunkAt(good, "BODY"), chunkAt(good, "END.") - chunkAt(good, "BODY")))
            << "second text part";
        QTest::newRow("chunk longer than the file") << patched("BODY", 4, 0x7fffffff) << "truncated";
        QTest::newRow("4 billion paragraphs") << patched("BODY", 8, 0xffffffff) << "paragraphs declared";
        QTest::newRow("4 billion styles") << patched("TSTY", 8, 0xfffffff0) << "text styles declared";
        QTest::newRow("string longer than its record") << patched("TSTY", 16, 0x00ffffff) << "truncated";
        QTest::newRow("paragraph without items") << patched("BODY", 16, 0) << "no items";
    }
    // A damaged body fails with its reason and leaves the editor and the sheet as they were.
    void badInput()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        editor->addLine("kept", 2);
        editor->setModified(true);
        QString error;
        QVERIFY(!editor->loadBody(bytes, &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QCOMPARE(editor->document()->toPlainText(), QString("kept"));
        QVERIFY(editor->isModified());
        QCOMPARE(sheet.textStyleCount(), 6);
    }

    // Every cut of a valid body fails cleanly; every single-byte change either loads or fails cleanly.
    void truncatedAndCorrupted()
    {
        StyleSheet s = StyleSheet::createDefault();
        const QByteArray good = sampleBody(s);
        Body body;
        QString error;
        for (qsizetype n = 0; n < good.size(); ++n) {
            QVERIFY2(!BodyReader::read(QByteArrayView(good).first(n), body, &error), qPrintable(QString::number(n)));
            QVERIFY(!error.isEmpty());
        }
        QRandomGenerator random(1234);
        for (int i = 0; i < 3000; ++i) {
            QByteArray bad = good;
            for (int k = 0; k <= i % 3; ++k)
                bad[random.bounded(int(bad.size()))] = char(random.bounded(256));
            StyleSheet scratch = StyleSheet::createDefault();
            RichEditor e(&scratch);
            error.clear();
            if (!e.loadBody(bad, &error))
                QVERIFY(!error.isEmpty());
            else
                e.reformat();
        }
    }

    // Reading a paragraph at a time (as a large body is) agrees with reading the body whole: the same
    // verdict and reason on damaged bodies, the same parts, paragraphs and pictures on the others.
    void paragraphsOneAtATime()
    {
        StyleSheet s = StyleSheet::createDefault();
        const QByteArray good = sampleBody(s);
        QRandomGenerator random(99);
        for (int i = 0; i < 2000; ++i) {
            QByteArray bytes = good;
            for (int k = 0; i > 0 && k <= i % 3; ++k)
                bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
            Body whole, head;
            QString wholeError, headError;
            const bool read = BodyReader::read(bytes, whole, &wholeError);
            QCOMPARE(BodyReader::readHead(bytes, head, &headError), read);
            QCOMPARE(headError, wholeError);
            if (!read)
                continue;
            QCOMPARE(head.textStyles, whole.textStyles);
            QCOMPARE(head.paraStyles, whole.paraStyles);
            QCOMPARE(head.background, whole.background);
            QCOMPARE(head.properties, whole.properties);
            QStringList handed, expected;
            BodyReader::readParagraphs(bytes, head, [&](BodyParagraph& p) {
                handed << describe(p, head.pictures);
                return true;
            });
            for (const BodyParagraph& p : whole.paragraphs)
                expected << describe(p, whole.pictures);
            QCOMPARE(handed, expected);
        }
        QVERIFY(good.contains("PNG")); // the sample has its picture
    }

    // A reader that has what it needs stops the paragraphs there.
    void paragraphsStopWhenAsked()
    {
        StyleSheet s = StyleSheet::createDefault();
        const QByteArray good = sampleBody(s);
        Body head;
        QVERIFY(BodyReader::readHead(good, head));
        QStringList texts;
        BodyReader::readParagraphs(good, head, [&](BodyParagraph& p) {
            QString line;
            for (const BodyItem& item : p.items)
                line += item.text;
            texts << line;
            return texts.size() < 2;
        });
        QCOMPARE(texts, QStringList({"Title", QString::fromUtf8("naïve café ☃ 𝄞\tx")}));
    }

    // A body read in slices, whatever their size (one byte splits every character and number),
    // agrees with the body read whole: the same verdict and reason on damaged bodies, the same parts
    // and paragraphs on the others, and the text begins after the parts before it.
    void slicesAgreeWithWhole()
    {
        StyleSheet s = StyleSheet::createDefault();
        const QByteArray good = sampleBody(s);
        QRandomGenerator random(7);
        for (int i = 0; i < 600; ++i) {
            QByteArray bytes = good;
            for (int k = 0; i > 0 && k <= i % 3; ++k)
                bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
            if (i % 50 == 1)
                bytes.truncate(random.bounded(int(bytes.size())));
            Body whole;
            QString wholeError;
            const bool read = BodyReader::read(bytes, whole, &wholeError);
            QStringList expected;
            for (const BodyParagraph& p : whole.paragraphs)
                expected << describe(p, whole.pictures);
            for (const qsizetype slice : {qsizetype(1), qsizetype(3), qsizetype(64), bytes.size() + 1}) {
                qsizetype at = 0;
                const BodyReader::Source source = [&] {
                    const QByteArray next = bytes.mid(at, slice);
                    at += next.size();
                    return next;
                };
                Body head;
                QString error;
                QStringList handed;
                std::optional<Body> atText;
                const bool slicedRead = BodyReader::readSlices(
                    bytes.size(), source, head, [&](Body& h) { atText = h; },
                    [&](BodyParagraph& p) {
                        handed << describe(p, head.pictures);
                        return true;
                    },
                    &error);
                QCOMPARE(slicedRead, read);
                QCOMPARE(error, wholeError);
                if (!read)
                    continue;
                QVERIFY(atText);
                QCOMPARE(atText->textStyles, whole.textStyles);
                QCOMPARE(atText->paraStyles, whole.paraStyles);
                QCOMPARE(head.background, whole.background);
                QCOMPARE(head.layout.has_value(), whole.layout.has_value());
                QCOMPARE(head.properties, whole.properties);
                QCOMPARE(handed, expected);
            }
        }
    }

    // What can only go wrong when the body arrives in slices: fewer bytes than announced, a style table
    // after the text (the text was loaded with the sheet's numbers), and a slice that throws.
    void slicedEditorLoad()
    {
        const QByteArray good = sampleBody(sheet);
        auto slicesOf = [](const QByteArray& bytes, qsizetype slice) {
            return [bytes, slice, at = qsizetype(0)]() mutable {
                const QByteArray next = bytes.mid(at, slice);
                at += next.size();
                return next;
            };
        };
        // In slices of 5 bytes, the body reads into the editor as it does whole.
        RichEditor whole(&sheet);
        QVERIFY(whole.loadBody(good));
        QString error;
        QVERIFY2(editor->loadBody(good.size(), slicesOf(good, 5), &error), qPrintable(error));
        QCOMPARE(paragraphs(editor->document()), paragraphs(whole.document()));
        QCOMPARE(editor->saveBody(), good);
        QVERIFY(!editor->isModified());

        // Fewer bytes than announced: damaged, and the editor is left empty.
        QVERIFY(!editor->loadBody(good.size(), slicesOf(good.left(good.size() - 20), 5), &error));
        QCOMPARE(error, QStringLiteral("The body is truncated at byte %1.").arg(good.size() - 20));
        QCOMPARE(editor->itemCount(), 0);

        // The text part first, then the style tables.
        const qsizetype text = chunkAt(good, "BODY");
        const qsizetype end = chunkAt(good, "END.");
        const QByteArray reordered = good.left(8) + good.mid(text, end - text) + good.mid(8, text - 8) + good.mid(end);
        Body body;
        QVERIFY(BodyReader::read(reordered, body)); // whole, it reads
        QVERIFY(!editor->loadBody(reordered.size(), slicesOf(reordered, 64), &error));
        QVERIFY2(error.contains("style table") && error.contains("follows its text"), qPrintable(error));

        // A slice that fails ends the load with its exception, the editor empty and usable.
        QVERIFY(editor->loadBody(good));
        int pulled = 0;
        auto failing = [&, next = slicesOf(good, 16)]() mutable {
            if (++pulled == 4)
                throw std::runtime_error("connection lost");
            return next();
        };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, editor->loadBody(good.size(), failing, &error));
        QCOMPARE(editor->itemCount(), 0);
        QVERIFY(!editor->isModified());
        editor->addLine("typed", 0);
        QCOMPARE(editor->document()->toPlainText(), QString("typed"));
    }

    // Written in slices from the editor, a body is the bytes saveBody() writes, whatever the slice
    // size; a document changed between the size pass and the write does not pass for a body.
    void bodyInSlicesFromTheEditor()
    {
        QVERIFY(editor->loadBody(sampleBody(sheet)));
        const QByteArray whole = editor->saveBody();
        const RichEditor::BodySlices slices = editor->bodySlices();
        QCOMPARE(slices.size(), whole.size());
        for (const qsizetype sliceBytes : {1, 40, 1 << 20}) {
            QByteArray out;
            int count = 0;
            QVERIFY(slices.write(
                [&](QByteArrayView slice) {
                    out += slice;
                    ++count;
                },
                sliceBytes));
            QCOMPARE(out, whole);
            QCOMPARE(count > 1, sliceBytes < whole.size());
        }
        editor->addLine("one more", 0);
        QByteArray out;
        QVERIFY(!slices.write([&](QByteArrayView slice) { out += slice; }, 40));
        Body body;
        QVERIFY(!BodyReader::read(out, body));
    }

    // Inputs the fuzzer once crashed or hung on, and its seeds: each must pass the fuzzer's own steps.
    void fuzzRegressions_data()
    {
        QTest::addColumn<QString>("path");
        const QDir dir(VM_SOURCE_DIR "/tests/richview/fuzz-regressions");
        const QStringList files = dir.entryList(QDir::Files);
        if (files.isEmpty()) // a lost folder fails rather than passing on nothing
            QTest::newRow("folder missing or empty") << dir.path();
        for (const QString& name : files)
            QTest::newRow(qPrintable(name)) << dir.filePath(name);
    }
    void fuzzRegressions()
    {
        QFETCH(QString, path);
        QFile f(path);
        QVERIFY2(QFileInfo(path).isFile() && f.open(QIODevice::ReadOnly), qPrintable(path));
        StyleSheet scratch;
        RichEditor e(&scratch);
        e.resize(900, 600);
        const QString failed = runBodySteps(e, scratch, f.readAll());
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    void files()
    {
        QTemporaryDir dir;
        editor->addLine("on disk", 1);
        const QString path = dir.filePath("prmOut.rvf");
        QVERIFY(editor->saveBodyFile(path));
        RichEditor other(&sheet);
        QVERIFY(other.loadBodyFile(path));
        QCOMPARE(other.document()->toPlainText(), QString("on disk"));
        QString error;
        QVERIFY(!other.loadBodyFile(dir.filePath("missing.rvf"), &error));
        QVERIFY(error.contains("missing.rvf"));
        QVERIFY(!editor->saveBodyFile(dir.filePath("no/such/folder/x.rvf"), &error));
        QCOMPARE(other.document()->toPlainText(), QString("on disk"));
    }
};

QTEST_MAIN(TestBody)
#include "tst_body.moc"
