#pragma once

#include "support/RawPdfBuilder.h"

#include <QByteArray>
#include <QList>

#include <functional>

namespace ledrintest {

// Writes page trees of any shape, their counts true or not. Page i (in the
// order made) is 100 + i points wide and 500 high, so its place shows in
// its size.
class PageTreeBuilder
{
public:
    static double widthOf(int index) { return 100 + index; }
    // A page under node `parent`; answers its number.
    int page(int parent);
    // `n` pages under `parent`.
    QList<int> pages(int parent, int n);
    // A node under `parent` (0: the root) holding the kids `fill` makes
    // (given the node's number); its /Count is `count`, or the pages made
    // under it when negative.
    int node(int parent, const std::function<QList<int>(int)> &fill, int count = -1);
    // The file, with the node `root` as its page tree, and with an
    // information dictionary of its own when asked (a save may append only
    // to a file that has one).
    QByteArray data(int root, bool information = false);

    // `listed` kids under a root that counts them, kid `at` being a node of
    // two pages that counts one: the counts add up but place that node as a
    // page (listed + 1 pages in all).
    static QByteArray nodeCountedAsAPage(int listed, int at, bool information = false);

private:
    RawPdfBuilder m_builder;
    int m_next = 0;
};

} // namespace ledrintest
