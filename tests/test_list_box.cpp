// The list box beyond its lines: what assistive technology reads of it,
// copying the current line, and activating a line.
#include "windows/toolkit/list_box.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QtTest>

#include <memory>

// Drives a real list box with simulated keys and mouse clicks and reads the results back through
// its accessible interface, the clipboard, the scroll bar and the activation callback. Every test
// starts from an empty, focused list in a fresh window, made before it and destroyed after it. The
// accessible interface also serves as a measuring tool: it tells which lines are in view and where
// to click.
class ListBoxTest : public QObject {
    Q_OBJECT
private:
    // Owns the list box too, as its parent widget.
    std::unique_ptr<QWidget> window_;
    // Not owned. Valid from init() to cleanup(), and set anew for each test.
    ListBox* list_ = nullptr;

    // Appends to what is there; a test that wants an empty list calls Clear first.
    void Fill(const std::vector<std::string>& lines)
    {
        for (const std::string& line : lines)
            list_->AddItem(line);
    }

private slots:
    void init()
    {
        window_ = std::make_unique<QWidget>();
        window_->resize(400, 300);
        list_ = new ListBox(window_.get());
        list_->SetGeometry(0, 0, 4800, 1200); // 400 x 100 pixels: a few lines show
        window_->show();
        list_->setFocus();
        // Key presses and the focused state depend on the window being active, so no test starts
        // before it is.
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    }
    void cleanup() { window_.reset(); }

    void readAsAList()
    {
        // The lines are bytes read as UTF-8. C3 AF is one character, U+00EF, while FF can never
        // occur in UTF-8 and must come out as the replacement character U+FFFD. The tab is kept as
        // it is.
        Fill({"first", "second\tcell", "th\xC3\xAFrd", "bad \xFF byte"});
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list_);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::List);
        QCOMPARE(iface->childCount(), 4);
        const QStringList names = {"first", "second\tcell", "th\u00EFrd", "bad \uFFFD byte"};
        for (int i = 0; i < iface->childCount(); ++i) {
            QAccessibleInterface* line = iface->child(i);
            QCOMPARE(line->role(), QAccessible::ListItem);
            QCOMPARE(line->text(QAccessible::Name), names[i]);
            QCOMPARE(line->parent(), iface);
            QCOMPARE(iface->indexOfChild(line), i);
            QCOMPARE(iface->child(i), line); // the same interface each time
            // Both rect() and childAt() use screen coordinates, so a line's own centre must lead
            // back to that line.
            QCOMPARE(iface->childAt(line->rect().center().x(), line->rect().center().y()), line);
            QVERIFY(!line->state().selected && !line->state().focused);
        }
        QVERIFY(!iface->child(4));

        QTest::keyClick(list_, Qt::Key_Down);
        QTest::keyClick(list_, Qt::Key_Down);
        QCOMPARE(list_->ListIndex(), 1);
        for (int i = 0; i < iface->childCount(); ++i) {
            const QAccessible::State state = iface->child(i)->state();
            QVERIFY(state.selectable && state.focusable);
            QCOMPARE(bool(state.selected), i == 1);
            QCOMPARE(bool(state.focused), i == 1);
        }
        QCOMPARE(iface->focusChild(), iface->child(1));

        // Lines scrolled out of view say so.
        Fill(std::vector<std::string>(50, "more"));
        QTest::keyClick(list_, Qt::Key_End);
        QVERIFY(iface->child(0)->state().offscreen);
        QVERIFY(!iface->child(53)->state().offscreen);

        // The interface obtained at the start stays in use: it must follow the list's contents,
        // not keep the old names.
        list_->Clear();
        QCOMPARE(iface->childCount(), 0);
        Fill({"new"});
        QCOMPARE(iface->child(0)->text(QAccessible::Name), QString("new"));
    }

    // New lines are followed while the last one shows; once scrolled away
    // the list stays, until scrolled back to its end.
    void followsItsNewestLine()
    {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list_);
        // Looks up the last line afresh at each call, so it follows additions. The list must not
        // be empty.
        const auto lastShown = [&] { return !iface->child(iface->childCount() - 1)->state().offscreen; };
        Fill(std::vector<std::string>(40, "line"));
        QTRY_VERIFY(lastShown());
        QScrollBar* bar = list_->verticalScrollBar();
        bar->setValue(3); // the user scrolls away
        Fill(std::vector<std::string>(40, "more"));
        // The bar counts in lines: with 6 to a page, 80 lines would give a maximum of 74. Waiting
        // for this makes sure the new lines are accounted for before the position is checked.
        QTRY_COMPARE(bar->maximum(), 80 - bar->pageStep());
        QCOMPARE(bar->value(), 3);
        QVERIFY(!lastShown());
        bar->setValue(bar->maximum()); // and back to the end
        Fill({"newest"});
        QTRY_VERIFY(lastShown());
        QCOMPARE(bar->value(), bar->maximum());
        // At the top the list would not follow a new line by itself. The check after ShowLastLine
        // does not wait, so the scrolling must be done when the call returns.
        bar->setValue(0);
        Fill({"last"});
        list_->ShowLastLine(); // shown at once, wherever the list was
        QVERIFY(lastShown());
    }

    void copiesTheCurrentLine()
    {
        Fill({"first", "second\tline"});
        // A known text, so that a copy which should not happen would be noticed.
        QGuiApplication::clipboard()->setText("before");
        QTest::keyClick(list_, Qt::Key_C, Qt::ControlModifier); // no current line: nothing to copy
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
        QTest::keyClick(list_, Qt::Key_End);
        QTest::keyClick(list_, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("second\tline"));
    }

    void activation()
    {
        std::vector<int> activated;
        // The callback refers to a local vector, so it must not be called once this test has
        // returned; cleanup() then destroys the list.
        list_->Activate = [&](int index) { activated.push_back(index); };
        QTest::keyClick(list_, Qt::Key_Return); // empty list
        Fill({"zero", "one", "two"});
        QTest::keyClick(list_, Qt::Key_Return); // no current line yet
        const QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list_);
        // Line rectangles are in screen coordinates, while mouse events need those of the
        // viewport.
        const auto centre = [&](int index) {
            return list_->viewport()->mapFromGlobal(iface->child(index)->rect().center());
        };
        QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {}, centre(2));
        QCOMPARE(list_->ListIndex(), 2);
        QTest::keyClick(list_, Qt::Key_Up);
        QTest::keyClick(list_, Qt::Key_Return);
        QTest::keyClick(list_, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {}, centre(2) + QPoint(0, 40)); // below the last line
        QCOMPARE(activated, std::vector<int>({2, 1, 1}));
    }
};

QTEST_MAIN(ListBoxTest)
#include "test_list_box.moc"
