// Times saving, loading and laying out bodies of 1 MB and 16 MB of mixed-style text and a 16 MB
// body that is mostly pictures, each case in a process of its own so that its peak memory is its own.
// Load is reading the body into the editor, ready to edit; layout is then laying out all of it (the
// editor does that lazily, the part in view first).
//
//   bench_richview                 all cases, with the 16 MB / 1 MB ratios
//   bench_richview CASE MEGABYTES  one case (text or pictures), one line of figures

#include "richview/BodyDocument.h"
#include "richview/BodyFormat.h"
#include "richview/PictureStore.h"
#include "richview/RichEditor.h"
#include "BenchStats.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextStream>
#include <sys/resource.h>

namespace {

struct Figures {
    qint64 bytes = 0;
    double saveMs = 0, loadMs = 0, layoutMs = 0;
    double peakMb = 0;  // the process's highest resident memory while saving, loading and laying out
    double addedMb = 0; // of which the steps added to what was in use before them
};

// Text styles the body mixes: the sheet's own and variants of them.
QList<int> mixedStyles(StyleSheet& sheet)
{
    QList<int> styles{0, 1, 2, 3, 4};
    for (int i = 0; i < 12; ++i) {
        TextStyle s = sheet.textStyle(i % 4);
        s.size = 8 + 2 * i;
        s.bold = i % 2;
        s.italic = i % 3 == 0;
        s.color = QColor::fromHsv(i * 30, 200, 150);
        if (i % 5 == 0)
            s.backColor = Qt::yellow;
        styles << sheet.findOrAddTextStyle(s);
    }
    return styles;
}

QList<int> paraStyles(StyleSheet& sheet)
{
    QList<int> styles{0, 1};
    for (int i = 1; i <= 4; ++i) {
        ParaStyle p = sheet.paraStyle(0);
        p.leftIndent = 20 * i;
        p.firstIndent = i % 2 ? 20 : -20;
        p.alignment = Alignment(i % 4);
        p.tabs = {{96 * i, TabAlign::Left}};
        styles << sheet.findOrAddParaStyle(p);
    }
    return styles;
}

QString words(QRandomGenerator& random, int length)
{
    static const QStringList vocabulary{"project", "document", "the",       "requirement", "shall",
                                        "and",     "of",       "interface", "data",        "user",
                                        "système", "größe",    "value",     "a",           "to"};
    QString out;
    while (out.size() < length)
        out += vocabulary[random.bounded(int(vocabulary.size()))] + QLatin1Char(' ');
    return out;
}

// A body of about `megabytes` once written: paragraphs of runs in mixed styles, or mostly pictures.
Body makeBody(StyleSheet& sheet, bool pictures, int megabytes)
{
    QRandomGenerator random(42);
    const QList<int> text = mixedStyles(sheet);
    const QList<int> paras = paraStyles(sheet);
    Body body;
    body.textStyles = sheet.textStyles();
    body.paraStyles = sheet.paraStyles();
    const qint64 target = qint64(megabytes) << 20;
    qint64 size = 0;
    while (size < target) {
        BodyParagraph p;
        p.paraStyle = paras[random.bounded(int(paras.size()))];
        if (pictures) {
            QImage noise(160 + random.bounded(80), 120 + random.bounded(60), QImage::Format_RGB32);
            for (int y = 0; y < noise.height(); ++y)
                for (int x = 0; x < noise.width(); ++x)
                    noise.setPixel(x, y, random.generate());
            body.pictures.append(PictureStore::fromImage(noise));
            size += body.pictures.last().data.size() + 30;
            p.items.append({BodyItem::Kind::Picture, 0, {}, int(body.pictures.size() - 1)});
            p.items.append({BodyItem::Kind::Text, 0, words(random, 60), -1});
            size += 80;
        }
        else {
            const int runs = 4 + random.bounded(12);
            for (int r = 0; r < runs; ++r) {
                p.items.append({BodyItem::Kind::Text, text[random.bounded(int(text.size()))],
                                words(random, 10 + random.bounded(70)), -1});
                size += p.items.last().text.toUtf8().size() + 13;
            }
        }
        body.paragraphs.append(std::move(p));
        size += 8;
    }
    return body;
}

// Each step three times; the median counts.
Figures runCase(bool pictures, int megabytes)
{
    constexpr int Runs = 3;
    // The font database is filled once per program start, not per document: not part of a load.
    {
        StyleSheet sheet = StyleSheet::createDefault();
        RichEditor warm(&sheet);
        warm.addLine("warm up", 1);
        warm.reformat();
    }
    Figures f;
    QByteArray bytes;
    QList<double> save, load, layout;
    MemoryMark mark;
    {
        StyleSheet sheet = StyleSheet::createDefault();
        RichEditor source(&sheet);
        BodyDocument::load(makeBody(sheet, pictures, megabytes), sheet, source.document());
        // Building the document is set-up: a user's process that saves it has it in its editor.
        mark = MemoryMark::set();
        for (int i = 0; i < Runs; ++i) {
            QElapsedTimer t;
            t.start();
            bytes = source.saveBody();
            save << t.nsecsElapsed() / 1e6;
        }
    }
    f.bytes = bytes.size();

    for (int i = 0; i < Runs; ++i) {
        StyleSheet sheet = StyleSheet::createDefault();
        RichEditor editor(&sheet);
        editor.resize(900, 700);
        QElapsedTimer t;
        t.start();
        QString error;
        if (!editor.loadBody(bytes, &error))
            benchFailed("load failed: " + error);
        load << t.nsecsElapsed() / 1e6;
        t.restart();
        editor.reformat();
        layout << t.nsecsElapsed() / 1e6;
    }
    f.saveMs = median(save);
    f.loadMs = median(load);
    f.layoutMs = median(layout);
    f.peakMb = mark.peak();
    f.addedMb = mark.added();
    return f;
}

QString line(const Figures& f)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(f.bytes)
        .arg(f.saveMs, 0, 'f', 1)
        .arg(f.loadMs, 0, 'f', 1)
        .arg(f.layoutMs, 0, 'f', 1)
        .arg(f.peakMb, 0, 'f', 1)
        .arg(f.addedMb, 0, 'f', 1);
}

Figures parse(const QString& s)
{
    const QList<double> v = figures(s, 6);
    return {qint64(v[0]), v[1], v[2], v[3], v[4], v[5]};
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();

    if (args.size() == 3) {
        out << line(runCase(args[1] == "pictures", args[2].toInt())) << '\n';
        return 0;
    }

    struct Case {
        const char* name;
        const char* kind;
        int megabytes;
    };
    const QList<Case> cases{{"text 1 MB", "text", 1}, {"text 16 MB", "text", 16}, {"pictures 16 MB", "pictures", 16}};
    QList<Figures> results;
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
               .arg("case", -16)
               .arg("body bytes", 11)
               .arg("save ms", 9)
               .arg("load ms", 9)
               .arg("layout ms", 10)
               .arg("peak MB", 8)
               .arg("added MB", 9);
    out.flush();
    for (const Case& c : cases) {
        // A case that could not measure ends the run here, with no figure for it or the ratios.
        const Figures f = parse(runChild({c.kind, QString::number(c.megabytes)}).last());
        results << f;
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
                   .arg(c.name, -16)
                   .arg(f.bytes, 11)
                   .arg(f.saveMs, 9, 'f', 1)
                   .arg(f.loadMs, 9, 'f', 1)
                   .arg(f.layoutMs, 10, 'f', 1)
                   .arg(f.peakMb, 8, 'f', 1)
                   .arg(f.addedMb, 9, 'f', 1);
        out.flush();
    }
    const Figures& small = results[0];
    const Figures& large = results[1];
    // A ratio over a figure too small to show is no figure.
    const auto ratio = [](double a, double b) { return b > 0.05 ? "x" + QString::number(a / b, 'f', 1) : QStringLiteral("-"); };
    out << QStringLiteral("16 MB / 1 MB text: size %1, save %2, load %3, layout %4, memory added %5\n")
               .arg(ratio(large.bytes, small.bytes), ratio(large.saveMs, small.saveMs),
                    ratio(large.loadMs, small.loadMs), ratio(large.layoutMs, small.layoutMs),
                    ratio(large.addedMb, small.addedMb));
    return 0;
}
