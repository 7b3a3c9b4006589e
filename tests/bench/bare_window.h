// bare_window.h - the reference window of the start-up benchmarks: a
// QMainWindow whose menu bar has the menus described by the program's own
// main window (see DescribeMenus in bench_startup.cpp: one line an entry,
// its depth in tabs, its kind 'M' a submenu, 'A' an action, 'C' a
// checkable action, '-' a separator, its text, then after a 0x1f byte its
// shortcut; the first line is the window's size).
#pragma once
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

// The menus on win's menu bar; the size the description gives in *w, *h.
inline void BareWindowMenus(QMainWindow* win, const std::string& menus, int* w, int* h) {
    std::vector<QMenu*> stack;
    size_t at = menus.find('\n');
    std::sscanf(menus.c_str(), "%d %d", w, h);
    for (size_t p = at == std::string::npos ? menus.size() : at + 1; p < menus.size();) {
        size_t e = menus.find('\n', p);
        std::string line = menus.substr(p, e - p);
        p = e == std::string::npos ? menus.size() : e + 1;
        size_t depth = 0;
        while (depth < line.size() && line[depth] == '\t') depth++;
        if (depth >= line.size()) continue;
        char kind = line[depth];
        QString body = QString::fromStdString(line).mid(qsizetype(depth) + 1);
        qsizetype mark = body.indexOf(QChar(0x1f));
        QString text = mark < 0 ? body : body.left(mark);
        QString keys = mark < 0 ? QString() : body.mid(mark + 1);
        stack.resize(std::min(stack.size(), depth));
        if (depth == 0) {
            stack.push_back(win->menuBar()->addMenu(text));
        } else if (!stack.empty()) {
            if (kind == '-') {
                stack.back()->addSeparator();
            } else if (kind == 'M') {
                stack.push_back(stack.back()->addMenu(text));
            } else {
                QAction* a = stack.back()->addAction(text);
                if (kind == 'C') a->setCheckable(true);
                if (!keys.isEmpty()) a->setShortcut(QKeySequence(keys));
            }
        }
    }
}

}  // namespace bench
