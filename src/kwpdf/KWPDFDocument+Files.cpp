// Embedded files and the portfolio's folder tree.
#include "kwpdf/KWPDFAnnotationFileAttachment.h"
#include "kwpdf/KWPDFCollection.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFFilePrivate.h"
#include "kwpdf/KWPDFFolder.h"
#include "kwpdf/KWPDFNameTree.h"
#include "kwpdf/KWPDFObject.h"
#include "kwpdf/KWPDFPage.h"

#include <QHash>
#include <QSet>

#include <algorithm>

using Lock = std::lock_guard<std::recursive_mutex>;

namespace {
// Bounds the folders read from one file, together with the depth limit in FolderReader::children.
constexpr int MaxFolders = 100000;

// "<12>name": a portfolio file in folder 12.
int folderPrefix(const QString &key, QString *rest)
{
    *rest = key;
    // The bracket must close at position 2 to 10, which leaves one to nine characters for the id
    // and so cannot overflow an int. "<12>name" closes at 3 and gives 12 with the rest "name";
    // "<>name" closes at 1 and is taken as a plain name, as `rest` already holds the whole key.
    const qsizetype close = key.indexOf(QLatin1Char('>'));
    if (!key.startsWith(QLatin1Char('<')) || close < 2 || close > 10)
        return -1;
    bool ok = false;
    const int id = key.mid(1, close - 1).toInt(&ok);
    if (!ok || id < 0)
        return -1;
    *rest = key.mid(close + 1);
    return id;
}

// Fills d->files from the name tree once per document. The callers hold the mutex and have checked
// that the document is open and unlocked.
void readEmbedded(KWPDFDocument::Private *d, const std::shared_ptr<KWPDFDocument> &doc)
{
    if (d->filesRead)
        return;
    // Set before the reading starts, so a call that comes back here meanwhile returns at once
    // instead of listing files twice.
    d->filesRead = true;
    for (const auto &[key, value] : kwpdf::namedTree(doc, "EmbeddedFiles")) {
        // Files are identified by the object number of their filespec, which a dictionary written
        // straight into the tree does not have.
        if (value.objectType() != KWPDFObject::Reference)
            continue;
        const QString text = KWPDFMakeStringFromBytes(key).stringValue();
        QString rest;
        const int folder = folderPrefix(text, &rest);
        auto file = KWPDFFileAccess::fromFileSpec(doc, value.objectNumber());
        if (!file)
            continue;
        if (folder >= 0) {
            KWPDFFileAccess::setFolder(*file, folder, folder);
            // Some writers name the filespec with the whole key; the folder
            // id in front is the portfolio's own bookkeeping, not the name.
            if (file->name() == text)
                file->setName(rest);
        }
        d->files.push_back(file);
    }
}

// The key of a file in the name tree: its name, with its folder for portfolios.
QString treeKey(const KWPDFFile &file, bool portfolio)
{
    QString rest;
    // A root file whose own name looks like a folder prefix keeps it as a
    // name: it is written with the root's prefix in front.
    if (portfolio && (file.parentFolderId() > 0 || folderPrefix(file.name(), &rest) >= 0))
        return QStringLiteral("<%1>%2").arg(std::max(file.parentFolderId(), 0)).arg(file.name());
    return file.name();
}

// Replaces the whole name tree with what d->files holds, so the list must have been read before;
// otherwise entries not yet read would be lost. Files without a filespec in this document are left
// out.
bool writeTree(KWPDFDocument::Private *d, const std::shared_ptr<KWPDFDocument> &doc)
{
    const bool portfolio = d->collection != nullptr;
    kwpdf::NameEntries entries;
    QSet<QString> taken;
    for (const auto &file : d->files) {
        const int spec = file->fileSpecNumber(doc);
        if (spec <= 0)
            continue;
        QString key = treeKey(*file, portfolio);
        // A taken key gets a number; the file's own name stays.
        const QString base = key;
        // Three files named "a.txt" get the keys "a.txt", "a.txt (2)" and "a.txt (3)". Without
        // this, two entries would share one key and could not be told apart by it.
        for (int i = 2; taken.contains(key); ++i)
            key = QStringLiteral("%1 (%2)").arg(base).arg(i);
        taken.insert(key);
        entries.emplace_back(KWPDFMakeString(key).rawStringValue(), KWPDFMakeReference(spec));
    }
    return kwpdf::setNamedTree(doc, "EmbeddedFiles", entries);
}
} // namespace

// Lists the embedded files first, then those of file attachment annotations in page order. The
// list is copied under the lock, which is released before the pages are walked.
std::vector<std::shared_ptr<KWPDFFile>> KWPDFDocument::attachedFiles()
{
    std::vector<std::shared_ptr<KWPDFFile>> out;
    {
        Lock lock(d->mutex);
        if (!d->pdf || d->locked)
            return out;
        readEmbedded(d.get(), shared_from_this());
        out = d->files;
    }
    for (const auto &page : pages())
        for (const auto &annotation : page->annotationImprints())
            if (auto attachment = std::dynamic_pointer_cast<KWPDFAnnotationFileAttachment>(annotation))
                if (auto file = attachment->file())
                    out.push_back(file);
    return out;
}

// Adding a file that is already listed succeeds without writing anything.
bool KWPDFDocument::addFileToEmbeddedFiles(const std::shared_ptr<KWPDFFile> &file, KWPDFError *error)
{
    if (!file) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("no file"));
        return false;
    }
    Lock lock(d->mutex);
    if (!d->pdf || d->locked) {
        KWPDFError::set(error, KWPDFError::Locked, QStringLiteral("document is locked"));
        return false;
    }
    readEmbedded(d.get(), shared_from_this());
    if (std::find(d->files.begin(), d->files.end(), file) != d->files.end())
        return true;
    // No filespec number in this document means the file is not stored here yet, so it is embedded
    // first; writeTree would skip it otherwise.
    if (file->fileSpecNumber(shared_from_this()) <= 0
        && KWPDFFileAccess::embed(*file, d.get(), shared_from_this()) <= 0) {
        KWPDFError::set(error, KWPDFError::Generic, QStringLiteral("the file cannot be embedded"));
        return false;
    }
    // The file goes into the list first because writeTree writes from it. A failed write takes it
    // out again, so that the list in memory does not claim a file the tree lacks.
    d->files.push_back(file);
    if (!writeTree(d.get(), shared_from_this())) {
        d->files.pop_back();
        KWPDFError::set(error, KWPDFError::Generic, QStringLiteral("the file list cannot be written"));
        return false;
    }
    d->touch();
    return true;
}

bool KWPDFDocument::removeFileFromEmbeddedFiles(const std::shared_ptr<KWPDFFile> &file)
{
    Lock lock(d->mutex);
    if (!file || !d->pdf || d->locked)
        return false;
    readEmbedded(d.get(), shared_from_this());
    auto it = std::find(d->files.begin(), d->files.end(), file);
    if (it == d->files.end()) {
        // The same filespec read through another file object.
        const int spec = file->fileSpecNumber(shared_from_this());
        // The number must be positive, or two files that both lack a filespec here would count as
        // the same.
        it = std::find_if(d->files.begin(), d->files.end(), [&](const auto &f) {
            return spec > 0 && f->fileSpecNumber(shared_from_this()) == spec;
        });
    }
    if (it == d->files.end())
        return false;
    // Only the entry in the list goes; the filespec object itself is not deleted here.
    d->files.erase(it);
    writeTree(d.get(), shared_from_this());
    d->touch();
    return true;
}

// Looks for a filespec that is an object of its own first, then for one held in /FS of the file's
// annotation, provided that the annotation is in this document. An invalid value means neither was
// found.
KWPDFObject KWPDFDocument::fileSpecDictionary(const std::shared_ptr<KWPDFFile> &file)
{
    if (!file)
        return {};
    const int spec = file->fileSpecNumber(shared_from_this());
    if (spec > 0)
        return objectWithNumber(spec);
    // A filespec written into the annotation itself.
    const auto annotation = file->annotation();
    if (annotation && annotation->annotationDocument() == shared_from_this())
        return annotation->objectForKey("FS");
    return {};
}

// Stores the dictionary where fileSpecDictionary would read it from, then brings the names in
// memory and the keys of the embedded files list into line with it.
bool KWPDFDocument::setFileSpecDictionary(const std::shared_ptr<KWPDFFile> &file, const KWPDFObject &dictionary)
{
    if (!file || dictionary.objectType() != KWPDFObject::Dictionary)
        return false;
    // A portfolio's list names its files with their folders: known first.
    collection();
    Lock lock(d->mutex);
    if (!d->pdf || d->locked)
        return false;
    const auto self = shared_from_this();
    const int spec = file->fileSpecNumber(self);
    const auto annotation = file->annotation();
    if (spec > 0) {
        // An existing object is overwritten under its own number, so references to it stay good;
        // any other number returned means failure.
        if (d->put(dictionary, spec) != spec)
            return false;
    } else if (!annotation || annotation->annotationDocument() != self
               || !annotation->setObjectForKey("FS", dictionary)) {
        return false;
    }
    KWPDFFileAccess::setNameDescription(*file, KWPDFFileAccess::storedName(dictionary),
                                        dictionary.objectForKey("Desc").resolved().stringValue());
    // The list names its files by their names: the same file read through
    // another file object is renamed there too.
    readEmbedded(d.get(), self);
    // Set when this file, or another object for the same filespec, is in the list. A file that
    // lives only in an annotation leaves the name tree alone.
    bool listed = false;
    for (const auto &other : d->files) {
        if (other != file && (spec <= 0 || other->fileSpecNumber(self) != spec))
            continue;
        listed = true;
        if (other != file)
            KWPDFFileAccess::setNameDescription(*other, file->name(), file->fileDescription());
    }
    if (listed)
        writeTree(d.get(), self);
    d->touch();
    return true;
}

// ---- portfolio ----

namespace {
// Reads the folder tree in one pass. Read as the folders' own lookups do
// it, every folder searched its parent's whole subtree for its id and every
// sibling for its name, and every file the whole tree for its folder: a
// portfolio of thousands of folders cost their count squared or cubed.
struct FolderReader
{
    KWPDFDocument::Private *d;
    std::shared_ptr<KWPDFDocument> doc;
    // Object numbers already visited. A /Next or /Child that points back to one of them ends that
    // chain instead of looping.
    QSet<int> seen;
    int count = 0;
    // The folders in the order read, which is the tree's depth-first order:
    // a folder's subtree is every folder read since it. For each id, the
    // first and the last folder with it.
    QHash<int, KWPDFFolder::Ptr> firstWithId;
    QHash<int, int> lastReadWithId;
    // The sibling names taken (case folded), and for each name the number
    // to try next after it.
    struct Siblings {
        QSet<QString> taken;
        QHash<QString, int> next;
    };

    // Makes a name unique among its siblings regardless of case. "Docs", "docs", "Docs" become
    // "Docs", "docs 2", "Docs 3": the second takes number 2 and leaves 3 in `next`, where the
    // third starts.
    static QString uniqueName(const QString &name, Siblings &siblings)
    {
        const QString base = KWPDFFolder::usableFolderName(name);
        QString candidate = base;
        if (siblings.taken.contains(candidate.toCaseFolded())) {
            // A reference, so the loop's last count is kept for the next folder of the same name
            // and numbers already used are not tried again.
            int &n = siblings.next[base.toCaseFolded()];
            for (n = std::max(n, 2); siblings.taken.contains(candidate.toCaseFolded()); ++n)
                candidate = QStringLiteral("%1 %2").arg(base).arg(n);
        }
        siblings.taken.insert(candidate.toCaseFolded());
        return candidate;
    }

    // Follows the siblings through /Next in a loop and recurses only into /Child, so a long row of
    // folders does not deepen the stack. `parentRead` is the value `count` had when the parent was
    // read, 0 for the root.
    void children(const KWPDFFolder::Ptr &parent, int parentRead, const KWPDFObject &first, int depth)
    {
        Siblings siblings;
        int num = first.objectType() == KWPDFObject::Reference ? first.objectNumber() : 0;
        while (num > 0 && !seen.contains(num) && count < MaxFolders && depth < 64) {
            seen.insert(num);
            ++count;
            const KWPDFObject dict = d->get(num, doc);
            const KWPDFObject id = dict.objectForKey("ID");
            // An id that is not an integer, not positive or not below 2^30 becomes 0, the root's
            // own id, and the folder is then skipped.
            const int folderId = id.objectType() == KWPDFObject::Integer && id.integerValue() > 0
                                         && id.integerValue() < (1 << 30)
                                     ? int(id.integerValue())
                                     : 0;
            // Not when the parent or a folder below it has the id.
            const auto last = lastReadWithId.constFind(folderId);
            // The last folder with this id lies below the parent exactly when it was read after
            // it. With the parent read as 5, one read as 7 is in its subtree and blocks the new
            // folder; one read as 3 does not. A skipped folder takes its subfolders with it, but
            // the walk goes on to its next sibling.
            if (folderId > 0 && folderId != parent->folderId()
                && (last == lastReadWithId.constEnd() || last.value() < parentRead)) {
                auto folder = KWPDFFolder::folderWithName(
                    uniqueName(dict.objectForKey("Name").resolved().stringValue(), siblings), folderId);
                parent->addSubfolder(folder);
                // Kept apart because `count` grows during the recursion, while the children need
                // this folder's own position.
                const int read = count;
                lastReadWithId.insert(folderId, read);
                if (!firstWithId.contains(folderId))
                    firstWithId.insert(folderId, folder);
                children(folder, read, dict.objectForKey("Child"), depth + 1);
            }
            const KWPDFObject next = dict.objectForKey("Next");
            num = next.objectType() == KWPDFObject::Reference ? next.objectNumber() : 0;
        }
    }
};

// Writes one folder into the object `num`, which the caller has reserved, and then its subfolders.
// `parentNum` is 0 for the root, which gets no /Parent.
void writeFolders(KWPDFDocument::Private *d, const KWPDFFolder &folder, int parentNum, int num, int depth)
{
    // Folder objects: /ID /Name /Parent /Child /Next.
    std::vector<std::shared_ptr<KWPDFFolder>> subs;
    for (const auto &child : folder.childItems())
        if (auto f = child->asFolder())
            subs.push_back(f);
    // Null objects reserve a number for each subfolder first, because /Child here and /Next
    // between siblings refer to folders not written yet.
    std::vector<int> nums;
    for (size_t i = 0; i < subs.size(); ++i)
        nums.push_back(d->put(KWPDFMakeNull(), 0));
    KWPDFObject::Entries e{{"Type", KWPDFMakeName(QStringLiteral("Folder"))},
                           {"ID", KWPDFMakeInteger(folder.folderId())},
                           {"Name", KWPDFMakeString(folder.name())}};
    if (parentNum > 0)
        e.emplace_back("Parent", KWPDFMakeReference(parentNum));
    if (!nums.empty())
        e.emplace_back("Child", KWPDFMakeReference(nums.front()));
    d->put(KWPDFMakeDictionary(e), num);
    for (size_t i = 0; i < subs.size() && depth < 64; ++i) {
        writeFolders(d, *subs[i], num, nums[i], depth + 1);
        // Must follow the recursive call, which writes the whole dictionary of nums[i] and would
        // drop a /Next set before. Subfolders 21, 22 and 23 give /Child 21 in the parent, /Next 22
        // in 21, /Next 23 in 22 and none in 23.
        if (i + 1 < subs.size())
            d->putKey(nums[i], "Next", KWPDFMakeReference(nums[i + 1]));
    }
}
} // namespace

// Reads the portfolio once and keeps it; null means the document is not one. While the document is
// locked nothing is marked as read, so a call after unlocking still finds it.
std::shared_ptr<KWPDFCollection> KWPDFDocument::collection()
{
    Lock lock(d->mutex);
    if (d->collectionRead || !d->pdf || d->locked)
        return d->collection;
    d->collectionRead = true;
    const KWPDFObject coll = kwpdf::catalog(shared_from_this()).objectForKey("Collection").resolved();
    if (coll.objectType() != KWPDFObject::Dictionary)
        return nullptr;
    auto root = KWPDFFolder::folderWithName(QString(), 0);
    const KWPDFObject folders = coll.objectForKey("Folders");
    FolderReader reader{d.get(), shared_from_this(), {}, 0, {}, {}};
    if (folders.objectType() == KWPDFObject::Reference) {
        // The root counts as visited, so a child chain that leads back to it stops there.
        reader.seen.insert(folders.objectNumber());
        const KWPDFObject top = folders.resolved();
        root->setName(top.objectForKey("Name").resolved().stringValue());
        reader.children(root, 0, top.objectForKey("Child"), 0);
    }
    d->collection = std::make_shared<KWPDFCollection>(root);
    readEmbedded(d.get(), shared_from_this());
    for (const auto &file : d->files) {
        // When several folders share an id, the first in depth-first order gets the files. A file
        // in no folder, or with an id nobody has, goes to the root.
        const KWPDFFolder::Ptr folder = reader.firstWithId.value(file->parentFolderId());
        (folder ? folder : root)->addChild(file);
    }
    return d->collection;
}

// With a starting folder only its subtree is searched, and the portfolio is not read. Without one
// the search starts at the root, and is null for a document that is no portfolio.
std::shared_ptr<KWPDFFolder> KWPDFDocument::folderWithId(int folderId, const std::shared_ptr<KWPDFFolder> &startingAt)
{
    if (startingAt)
        return startingAt->folderWithId(folderId);
    auto c = collection();
    return c ? c->rootFolder()->folderWithId(folderId) : nullptr;
}

// Works for portfolios only. A file whose folder id is unknown goes to the root folder.
bool KWPDFDocument::addFile(const std::shared_ptr<KWPDFFile> &file)
{
    auto c = collection();
    if (!file || !c)
        return false;
    auto folder = c->rootFolder()->folderWithId(file->parentFolderId());
    if (!folder)
        folder = c->rootFolder();
    // Done before the folder is touched, so a file that cannot be embedded leaves the folder tree
    // as it was.
    if (!addFileToEmbeddedFiles(file))
        return false;
    folder->addChild(file);
    Lock lock(d->mutex);
    // Written again because the key is built from the file's folder id, which may differ once the
    // file is placed in the folder.
    writeTree(d.get(), shared_from_this());
    return true;
}

bool KWPDFDocument::removeFile(const std::shared_ptr<KWPDFFile> &file)
{
    if (!file)
        return false;
    if (auto folder = file->parentFolder())
        folder->removeFSNode(file);
    // The result speaks for the embedded files list alone: a file that was only in a folder is
    // taken out of it and still gives false.
    return removeFileFromEmbeddedFiles(file);
}

// Writes the folder tree into newly made objects on each call and points /Folders at the new root.
// The collection's other entries are kept.
void KWPDFDocument::Private::writeCollection(const std::shared_ptr<KWPDFDocument> &owner)
{
    if (!collection || !pdf || locked)
        return;
    const int root = rootNumber();
    KWPDFObject coll = get(root, owner).objectForKey("Collection");
    int collNum = 0;
    // The dictionary may be an object of its own or sit inside the catalog. Its number is
    // remembered so that it goes back to the same place below.
    if (coll.objectType() == KWPDFObject::Reference) {
        collNum = coll.objectNumber();
        coll = get(collNum, owner);
    }
    if (coll.objectType() != KWPDFObject::Dictionary)
        coll = KWPDFMakeDictionary({{"Type", KWPDFMakeName(QStringLiteral("Collection"))}});
    const int top = put(KWPDFMakeNull(), 0);
    writeFolders(this, *collection->rootFolder(), 0, top, 0);
    coll.addEntriesFromDictionary({{"Folders", KWPDFMakeReference(top)}}, {});
    if (collNum > 0)
        put(coll, collNum);
    else
        putKey(root, "Collection", coll);
    // Keys carry folder ids, so the file list is rewritten to match the folders just written.
    writeTree(this, owner);
}
