#pragma once

class QKeyEvent;
class QWidget;

// Ctrl+Tab and Ctrl+Shift+Tab move the focus on from a table, as Tab and
// Shift+Tab do (its cells are not tab stops); true when `event` was one.
bool LeaveOnControlTab(QWidget* table, QKeyEvent* event);
