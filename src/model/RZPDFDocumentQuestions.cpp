/*
 * Holds the one pointer to the installed answers for the whole process, null until install sets
 * it; a later install replaces it.
 */
#include "model/RZPDFDocumentQuestions.h"

namespace {
RZPDFDocumentQuestions *&current()
{
    static RZPDFDocumentQuestions *questions = nullptr;
    return questions;
}
} // namespace

RZPDFDocumentQuestions::~RZPDFDocumentQuestions() = default;

void RZPDFDocumentQuestions::install(RZPDFDocumentQuestions *questions)
{
    current() = questions;
}

RZPDFDocumentQuestions *RZPDFDocumentQuestions::installed()
{
    return current();
}
