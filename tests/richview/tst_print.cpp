// Pagination and printing, checked on PDF files with poppler's pdfinfo and pdftotext.

#include "richview/DocumentPrinter.h"
#include "richview/RichEditor.h"

#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Step = DocumentPrinter::Step;

// Gives the program's standard output, or an empty string when it does not start, runs longer than
// 30 seconds or exits with an error. Callers do not check for that; their comparison with the
// expected text fails instead.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString pdfInfo(const QString& pdf, const QString& field)
{
    // MultilineOption lets ^ and $ match at each line of pdfinfo's output. The field goes into the
    // pattern as it is, so it must hold no regex characters. The colon keeps "Page" from matching
    // "Pages", and an absent field gives an empty string.
    const QRegularExpression line("^" + field + ":\\s*(.*)$", QRegularExpression::MultilineOption);
    return line.match(run("pdfinfo", {pdf})).captured(1).trimmed();
}

QString pageText(const QString& pdf, int page)
{
    // Pages count from 1. The same number as first and last page picks out one page, and "-" sends
    // the text to standard output. simplified() then removes the layout's padding and the form
    // feed, leaving for example "page one".
    return run("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), "-layout", pdf, "-"})
        .simplified();
}

// Turns the recorded signals into (page, step) pairs in the order they were sent, so a whole run
// can be compared with one list.
QList<QPair<int, Step>> steps(const QSignalSpy& spy)
{
    QList<QPair<int, Step>> out;
    for (const QList<QVariant>& call : spy)
        out.append({call[0].toInt(), call[1].value<Step>()});
    return out;
}

} // namespace

// The sheet and the directory are shared by all tests here, as nothing resets them in between.
// Each test builds its own editor and printer, and each PDF needs a file name of its own.
class TestPrint : public QObject {
    Q_OBJECT
    StyleSheet sheet = StyleSheet::createDefault();
    QTemporaryDir dir;
    void cleanupTestCase() { dir.setAutoRemove(false); }

    // Three pages: each holds a picture taller than half a page, then its caption.
    void threePages(RichEditor& editor)
    {
        // At 96 pixels an inch an A4 sheet is about 1123 pixels high. Two of these pictures need
        // 1400, so they cannot share a page and the page count does not depend on font metrics.
        QImage tall(200, 700, QImage::Format_RGB32);
        tall.fill(Qt::darkGreen);
        for (const char* caption : {"page one", "page two", "page three"}) {
            QTextCursor c = editor.textCursor();
            c.movePosition(QTextCursor::End);
            editor.setTextCursor(c);
            editor.insertPicture(tall);
            editor.addLine(caption, 1);
            // Gives the next picture a paragraph of its own, since pictures are inserted at the
            // end of the document and would otherwise join the caption.
            editor.addLine("", 0);
        }
    }

    // The caller owns the printer and may still change it before printing, as the A5 test does
    // with the paper.
    std::unique_ptr<QPrinter> pdfPrinter(const QString& name)
    {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(dir.filePath(name));
        printer->setPageSize(QPageSize(QPageSize::A4));
        return printer;
    }

private slots:
    void initTestCase()
    {
        // Skipping in initTestCase() skips every test of the class, so the others need not look
        // for the tools themselves.
        if (QStandardPaths::findExecutable("pdfinfo").isEmpty() ||
            QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("poppler-utils is not installed (scripts/install-deps.sh test installs it)");
    }

    void printsEveryPageWithTheTitle()
    {
        RichEditor editor(&sheet);
        threePages(editor);
        DocumentPrinter printer;
        // Both spies are set up before the first pagination, because the Starting step is part of
        // the expected lists.
        QSignalSpy formatting(&printer, &DocumentPrinter::formatting);
        QSignalSpy sending(&printer, &DocumentPrinter::sendingToPrinter);
        printer.setSource(&editor);
        auto pdf = pdfPrinter("all.pdf");
        QCOMPARE(printer.formatPages(pdf.get()), 3);
        // Starting carries page 0, each finished page its own number, and Finished repeats the
        // last one. Three pages therefore make five signals, and sending to the printer follows
        // the same pattern.
        QCOMPARE(steps(formatting), (QList<QPair<int, Step>>{{0, Step::Starting},
                                                             {1, Step::PageDone},
                                                             {2, Step::PageDone},
                                                             {3, Step::PageDone},
                                                             {3, Step::Finished}}));
        QVERIFY(printer.print(pdf.get(), "Design & Scope"));
        QCOMPARE(formatting.size(), 5); // the pagination fits the printer: not done again
        QCOMPARE(steps(sending), (QList<QPair<int, Step>>{{0, Step::Starting},
                                                          {1, Step::PageDone},
                                                          {2, Step::PageDone},
                                                          {3, Step::PageDone},
                                                          {3, Step::Finished}}));
        const QString file = dir.filePath("all.pdf");
        QCOMPARE(pdfInfo(file, "Pages"), QString("3"));
        QCOMPARE(pdfInfo(file, "Title"), QString("Design & Scope"));
        QVERIFY(pdfInfo(file, "Page size").contains("(A4)"));
        // The body only: no header, footer or page number.
        QCOMPARE(pageText(file, 1), QString("page one"));
        QCOMPARE(pageText(file, 2), QString("page two"));
        QCOMPARE(pageText(file, 3), QString("page three"));
    }

    // Text starts 20 mm (56.7 pt) from the left and top edges of the paper; an indent of 96 pixels
    // adds an inch (72 pt) on paper, whatever the printer's resolution.
    void margins()
    {
        ParaStyle inch;
        inch.leftIndent = 96;
        // The style stays in the shared sheet after this test; the number returned here is what
        // ties it to the second line.
        const int inchIn = sheet.addParaStyle(inch);
        RichEditor editor(&sheet);
        editor.addLine("Margin", 0);
        editor.addLine("Indented", 0, inchIn);
        DocumentPrinter printer;
        printer.setSource(&editor);
        auto pdf = pdfPrinter("margin.pdf");
        QVERIFY(printer.print(pdf.get(), "m"));
        // With -bbox pdftotext writes one element for each word, giving its box in points measured
        // from the top left corner of the page.
        const QString html = run("pdftotext", {"-bbox", dir.filePath("margin.pdf"), "-"});
        const auto corner = [&](const QString& text) {
            // Takes the left and top edge of the first word that equals the text, skipping the
            // remaining attributes up to the closing bracket. A word that is not found gives (-1,
            // -1), which no word on the page has.
            const QRegularExpression word("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>" + text + "<");
            const QRegularExpressionMatch m = word.match(html);
            return m.hasMatch() ? QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QPointF(-1, -1);
        };
        const QPointF margin = corner("Margin");
        const QPointF indented = corner("Indented");
        QVERIFY2(margin.x() >= 0 && indented.x() >= 0, qPrintable(html));
        // 20 mm / 25.4 * 72 = 56.7 points. Vertically the window reaches further down than up, to
        // 62, as the word's box need not begin right at the top of the line.
        QVERIFY(qAbs(margin.x() - 56.7) < 1.5);
        QVERIFY(margin.y() >= 56.0 && margin.y() < 62);
        // 96 pixels are one inch, or 72 points, so the indented word is expected near 128.7.
        QVERIFY2(qAbs(indented.x() - (56.7 + 72)) < 1.5, qPrintable(QString::number(indented.x())));
    }

    void rangesAndCopies_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("collate");
        // The last word of each expected caption, in the order the sheets come out.
        QTest::addColumn<QStringList>("pages");
        QTest::newRow("range") << 2 << 3 << 1 << true << QStringList{"two", "three"};
        // Collated copies repeat the whole range, 2 3 2 3, while uncollated ones repeat each page,
        // 1 1 2 2. Either way the copies are real pages in the PDF, four in both rows.
        QTest::newRow("collated copies") << 2 << 3 << 2 << true << QStringList{"two", "three", "two", "three"};
        QTest::newRow("uncollated copies") << 1 << 2 << 2 << false << QStringList{"one", "one", "two", "two"};
        // A last page beyond the end is cut back to page 3 and the job still succeeds.
        QTest::newRow("range clamped") << 3 << 9 << 1 << true << QStringList{"three"};
    }
    void rangesAndCopies()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, copies);
        QFETCH(bool, collate);
        QFETCH(QStringList, pages);
        RichEditor editor(&sheet);
        threePages(editor);
        DocumentPrinter printer;
        printer.setSource(&editor);
        // The row's name makes the file name, so "range clamped" prints to range_clamped.pdf and
        // rows do not overwrite each other.
        const QString name = QString(QTest::currentDataTag()).replace(' ', '_') + ".pdf";
        auto pdf = pdfPrinter(name);
        // No explicit pagination: printing does it.
        QVERIFY(printer.printPages(pdf.get(), first, last, "r", copies, collate));
        const QString file = dir.filePath(name);
        // Checks the number of pages first, since the loop reads just the expected ones and would
        // not notice extra pages after them.
        QCOMPARE(pdfInfo(file, "Pages").toInt(), pages.size());
        for (int i = 0; i < pages.size(); ++i)
            QCOMPARE(pageText(file, i + 1), "page " + pages[i]);
    }

    // Another paper is paginated again before printing: A5 takes more pages than A4.
    void repaginatesForAnotherPaper()
    {
        RichEditor editor(&sheet);
        // Enough short lines to fill more than one A4 page, which the check on a4Pages confirms.
        for (int i = 0; i < 150; ++i)
            editor.addLine(QString("line %1").arg(i), 0);
        DocumentPrinter printer;
        printer.setSource(&editor);
        auto a4 = pdfPrinter("a4.pdf");
        const int a4Pages = printer.formatPages(a4.get());
        QVERIFY(a4Pages >= 2);
        auto a5 = pdfPrinter("a5.pdf");
        a5->setPageSize(QPageSize(QPageSize::A5));
        // Created after the A4 pagination, so whatever it records comes from print() itself. After
        // that pageCount() speaks of the A5 layout.
        QSignalSpy formatting(&printer, &DocumentPrinter::formatting);
        QVERIFY(printer.print(a5.get(), "a5"));
        QVERIFY(!formatting.isEmpty());
        QVERIFY(printer.pageCount() > a4Pages);
        QCOMPARE(pdfInfo(dir.filePath("a5.pdf"), "Pages").toInt(), printer.pageCount());
    }

    void nothingWithoutASource()
    {
        DocumentPrinter printer;
        auto pdf = pdfPrinter("none.pdf");
        QCOMPARE(printer.formatPages(pdf.get()), 0);
        QVERIFY(!printer.print(pdf.get(), "none"));
        // Setting an output name creates no file. A refused job must leave none behind, so print()
        // has to give up before it starts painting on the printer.
        QVERIFY(!QFile::exists(dir.filePath("none.pdf")));
    }
};

QTEST_MAIN(TestPrint)
#include "tst_print.moc"
