#pragma once

#include <QUrl>

// Free names for local file URLs. An empty QUrl stands for "no result"; URLs
// that are not local files have no free name.
namespace rzurl {

// `url` when nothing exists there; otherwise the next free name, numbered as
// a folder when the existing item is a folder.
QUrl kwpdf_uniqueURL(const QUrl &url);
QUrl kwpdf_uniqueURLAfterCurrentURL(const QUrl &url);
QUrl kwpdf_uniqueFolderURLAfterCurrentURL(const QUrl &url);
// The first free "Name N" (N = 1 ... 999) beside `url`, followed for a file by
// its extension: Invoice.pdf gives "Invoice 1.pdf", the folder Reports.2019
// gives "Reports.2019 1".
QUrl uniqueURLAfterCurrentURL(const QUrl &url, bool isFolder);

} // namespace rzurl
