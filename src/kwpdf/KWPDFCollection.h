#pragma once

#include <memory>

class KWPDFFolder;

// A portfolio's collection: its folder tree under one root folder (id 0).
class KWPDFCollection
{
public:
    explicit KWPDFCollection(std::shared_ptr<KWPDFFolder> root) : m_root(std::move(root)) {}
    std::shared_ptr<KWPDFFolder> rootFolder() const { return m_root; }

private:
    std::shared_ptr<KWPDFFolder> m_root;
};
