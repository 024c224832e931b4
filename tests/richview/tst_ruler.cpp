// The ruler above the editor: markers show the caret paragraph, dragging them and editing tabs
// changes the paragraphs of the selection.

#include "richview/RichEditor.h"
#include "richview/Ruler.h"
#include "richview/StyleFormats.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

using Marker = Ruler::Marker;

// Each test function, and each row of a data-driven one, starts from the fresh window that init()
// builds: blocks 0 and 2 in style 0, block 1 in the indented style. Tests put the caret somewhere,
// act on the ruler with mouse or menu events, and read the result back through the paragraph's
// style number.
class TestRuler : public QObject {
    Q_OBJECT
    StyleSheet sheet;
    // Owns the ruler and the editor too, because adding them to its layout makes them its
    // children; the two raw pointers below must never be deleted by hand. It is declared after the
    // sheet, so the editor, which was given the sheet's address, is destroyed first.
    std::unique_ptr<QWidget> window;
    RichEditor* editor = nullptr;
    Ruler* ruler = nullptr;
    // Number of the style that init() adds for block 1. It is new in each init(), so tests compare
    // with this field and not with a literal.
    int indented = 0;

    // Goes from block to block format to style number to sheet, so it shows what the document
    // refers to now. The result is a copy: call it again after each edit.
    ParaStyle paraAt(int block) const
    {
        return sheet.paraStyle(StyleFormats::paraStyleOf(editor->document()->findBlockByNumber(block).blockFormat()));
    }
    // A new cursor has no selection, so a following edit on the ruler concerns this one paragraph.
    void caretIn(int block)
    {
        QTextCursor c(editor->document()->findBlockByNumber(block));
        editor->setTextCursor(c);
    }
    // Both points are in the ruler's own coordinates. The stop halfway makes the ruler handle more
    // than one move before the release, as with a real mouse.
    void drag(const QPoint& from, const QPoint& to)
    {
        QTest::mousePress(ruler, Qt::LeftButton, {}, from);
        QTest::mouseMove(ruler, (from + to) / 2);
        QTest::mouseMove(ruler, to);
        QTest::mouseRelease(ruler, Qt::LeftButton, {}, to);
    }
    // The event is handled before sendEvent returns, so the menu must open without blocking. A
    // failed QVERIFY leaves only this helper, not the calling test, and an entry that matches no
    // action triggers nothing.
    void chooseFromMenu(const QPoint& at, const QString& entry)
    {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, ruler->mapToGlobal(at));
        QCoreApplication::sendEvent(ruler, &event);
        QVERIFY(ruler->tabMenu()->isVisible());
        for (QAction* a : ruler->tabMenu()->actions()) {
            if (a->text() == entry)
                a->trigger();
        }
        ruler->tabMenu()->hide();
    }
    // A point on the scale, `inches` right of the text's left edge.
    QPoint onScale(double inches) const
    {
        // The hanging indent marker stands leftIndent right of the text edge, so subtracting that
        // indent gives the zero of the scale. With the caret in block 1 the marker is at zero +
        // 48, and onScale(2.5) gives zero + 240.
        return {ruler->markerPos(Marker::HangingIndent).x() - paraAt(editor->textCursor().blockNumber()).leftIndent +
                    int(inches * 96),
                12};
    }

private slots:
    void init()
    {
        sheet = StyleSheet::createDefault();
        ParaStyle p = sheet.paraStyle(0);
        // Lengths are pixels at 96 to the inch: text half an inch in, its first line a quarter
        // inch further, the right edge one inch in, and a tab at two inches.
        p.leftIndent = 48;
        p.firstIndent = 24;
        p.rightIndent = 96;
        p.tabs = {{192, TabAlign::Right}};
        indented = sheet.addParaStyle(p);

        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        ruler = new Ruler;
        editor = new RichEditor(&sheet);
        layout->addWidget(ruler);
        layout->addWidget(editor);
        ruler->setEditor(editor);
        window->resize(1000, 400);
        window->show();
        // Marker and caret positions depend on the laid-out window, so no test may read them
        // before it is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        editor->addLine("plain paragraph", 0, 0);
        editor->addLine("indented paragraph with a\ttab", 0, indented);
        editor->addLine("another plain one", 0, 0);
        // Adding the lines may count as a change; clearing the flag here lets a later isModified()
        // speak for the ruler's edit alone.
        editor->setModified(false);
    }

    // Markers stand where the editor puts the text of the caret's paragraph.
    void markersFollowTheCaret()
    {
        caretIn(1);
        const QTextBlock block = editor->document()->findBlockByNumber(1);
        QTextCursor lineStart(block);
        // The caret rectangle is relative to the viewport, so it passes through global coordinates
        // to become comparable with marker positions.
        const int firstLineX =
            ruler->mapFromGlobal(editor->viewport()->mapToGlobal(editor->cursorRect(lineStart).topLeft())).x();
        QCOMPARE(ruler->markerPos(Marker::FirstIndent).x(), firstLineX);
        // The first line starts 48 + 24 = 72 right of the scale's zero, so firstLineX - 24 - 48 is
        // that zero. The right indent counts back from 672, which puts its marker at 576; the tab
        // counts from zero.
        QCOMPARE(ruler->markerPos(Marker::LeftIndent).x(), firstLineX - 24);
        QCOMPARE(ruler->markerPos(Marker::HangingIndent).x(), firstLineX - 24);
        QCOMPARE(ruler->markerPos(Marker::RightIndent).x(), firstLineX - 24 - 48 + 672 - 96);
        QCOMPARE(ruler->markerPos(Marker::Tab, 0).x(), firstLineX - 24 - 48 + 192);

        caretIn(0);
        // Style 0 has neither indent, so its first line starts 72 further left. A tab index that
        // does not exist gives (-1, -1).
        QCOMPARE(ruler->markerPos(Marker::FirstIndent).x(), firstLineX - 72);
        QCOMPARE(ruler->markerPos(Marker::Tab, 0), QPoint(-1, -1));
    }

    // dx is the raw mouse distance and the other columns are the snapped result. A sixteenth of an
    // inch is 6 pixels: the first indent goes 24 + 50 = 74, snapped to 72, and the right indent
    // grows leftwards, 96 + 97 = 193, snapped to 192.
    void dragIndents_data()
    {
        QTest::addColumn<int>("marker");
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("right");
        // From left 48, first 24, right 96; positions snap to sixteenths of an inch.
        QTest::newRow("first indent") << int(Marker::FirstIndent) << 50 << 48 << 72 << 96;
        // The first line stays 72 from the margin while the left indent goes to 144, so the first
        // indent, which is relative to it, becomes 72 - 144 = -72.
        QTest::newRow("hanging indent keeps the first line") << int(Marker::HangingIndent) << 96 << 144 << -72 << 96;
        QTest::newRow("left indent moves the first line too") << int(Marker::LeftIndent) << 96 << 144 << 24 << 96;
        QTest::newRow("right indent") << int(Marker::RightIndent) << -97 << 48 << 24 << 192;
        QTest::newRow("left indent stops at the margin") << int(Marker::LeftIndent) << -500 << 0 << 24 << 96;
    }
    void dragIndents()
    {
        QFETCH(int, marker);
        QFETCH(int, dx);
        QFETCH(int, left);
        QFETCH(int, first);
        QFETCH(int, right);
        caretIn(1);
        // Read after the caret is placed, since the markers stand where the current paragraph has
        // them.
        const QPoint at = ruler->markerPos(Marker(marker));
        drag(at, at + QPoint(dx, 0));
        const ParaStyle p = paraAt(1);
        QCOMPARE(p.leftIndent, left);
        QCOMPARE(p.firstIndent, first);
        QCOMPARE(p.rightIndent, right);
        QCOMPARE(p.tabs, (QList<TabStop>{{192, TabAlign::Right}}));
        QVERIFY(!p.standard);
        QVERIFY(editor->isModified());
        // The shown paragraph follows, the others are untouched, and one undo restores it.
        QCOMPARE(editor->document()->findBlockByNumber(1).blockFormat().leftMargin(), double(left));
        QCOMPARE(StyleFormats::paraStyleOf(editor->document()->findBlockByNumber(0).blockFormat()), 0);
        editor->undo();
        QCOMPARE(StyleFormats::paraStyleOf(editor->document()->findBlockByNumber(1).blockFormat()), indented);
    }

    void draggingAcrossASelection()
    {
        QTextCursor c(editor->document());
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        editor->setTextCursor(c); // caret in the last paragraph, all three selected
        const QPoint at = ruler->markerPos(Marker::LeftIndent);
        drag(at, at + QPoint(48, 0));
        // The dragged marker belongs to the last paragraph, whose left indent goes from 0 to 48.
        // Block 1 already had 48 and must still have 48: the drag sets the new value and does not
        // add its distance, which would give 96.
        for (int block = 0; block < 3; ++block)
            QCOMPARE(paraAt(block).leftIndent, 48);
        QCOMPARE(paraAt(1).rightIndent, 96); // each keeps what was not dragged
    }

    // The steps build on each other: block 0 starts without tabs, and each comparison is the
    // starting point of the next action.
    void tabs()
    {
        caretIn(0);
        // A click on the scale adds a tab of the current kind, snapped.
        QTest::mouseClick(ruler, Qt::LeftButton, {}, onScale(1) + QPoint(2, 0));
        QCOMPARE(paraAt(0).tabs, (QList<TabStop>{{96, TabAlign::Left}}));
        QVERIFY(editor->isModified());

        // The menu away from tabs chooses the kind of new ones.
        chooseFromMenu(onScale(3), "Center align");
        QCOMPARE(ruler->newTabAlign(), TabAlign::Center);
        QTest::mouseClick(ruler, Qt::LeftButton, {}, onScale(2));
        QCOMPARE(paraAt(0).tabs, (QList<TabStop>{{96, TabAlign::Left}, {192, TabAlign::Center}}));

        // Dragging moves a tab; dragging it off the ruler removes it.
        drag(ruler->markerPos(Marker::Tab, 0), onScale(2.5));
        QCOMPARE(paraAt(0).tabs, (QList<TabStop>{{192, TabAlign::Center}, {240, TabAlign::Left}}));
        drag(ruler->markerPos(Marker::Tab, 0), QPoint(onScale(2).x(), ruler->height() + 40));
        QCOMPARE(paraAt(0).tabs, (QList<TabStop>{{240, TabAlign::Left}}));

        // The menu on a tab changes its kind.
        chooseFromMenu(ruler->markerPos(Marker::Tab, 0), "Decimal align");
        QCOMPARE(paraAt(0).tabs, (QList<TabStop>{{240, TabAlign::Decimal}}));
        // Changing an existing tab leaves the kind for new tabs as it was, and the paragraph
        // without the caret keeps its own tabs.
        QCOMPARE(ruler->newTabAlign(), TabAlign::Center);
        QCOMPARE(paraAt(1).tabs, (QList<TabStop>{{192, TabAlign::Right}}));
        // The editor lays the paragraph out with the tab.
        QCOMPARE(editor->document()->findBlockByNumber(0).blockFormat().tabPositions().size(), 1);
    }

    void hintsAndMenu()
    {
        caretIn(1);
        QCOMPARE(ruler->hintAt(ruler->markerPos(Marker::FirstIndent)), QString("First Indent"));
        QCOMPARE(ruler->hintAt(ruler->markerPos(Marker::LeftIndent)), QString("Left Indent"));
        QCOMPARE(ruler->hintAt(ruler->markerPos(Marker::HangingIndent)), QString("Hanging Indent"));
        QCOMPARE(ruler->hintAt(ruler->markerPos(Marker::RightIndent)), QString("Right Indent"));
        QCOMPARE(ruler->hintAt(ruler->markerPos(Marker::Tab, 0)), QString("Right aligned tab"));
        // Four inches is 384, away from the markers at 48, 72, 192 and 576, so there is nothing to
        // name.
        QCOMPARE(ruler->hintAt(onScale(4)), QString());
        const QStringList hints{"Left aligned tab", "Center aligned tab", "Right aligned tab", "Decimal aligned tab",
                                "Word Bar aligned tab"};
        // Entries of the menu and the hints share one order, and number 0 stays the same tab
        // throughout because only its kind changes. The entry's text is read before the menu is
        // opened for that round.
        for (int kind = 0; kind < 5; ++kind) {
            chooseFromMenu(ruler->markerPos(Marker::Tab, 0), ruler->tabMenu()->actions()[kind]->text());
            QCOMPARE(ruler->hintAt(ruler->markerPos(Marker::Tab, 0)), hints[kind]);
        }
        QStringList entries;
        for (QAction* a : ruler->tabMenu()->actions())
            entries << a->text();
        QCOMPARE(entries,
                 (QStringList{"Left align", "Center align", "Right align", "Decimal align", "Word Bar align"}));
    }
};

QTEST_MAIN(TestRuler)
#include "tst_ruler.moc"
