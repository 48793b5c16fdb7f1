#pragma once

#include "platform/core/Money.h"

#include <string>

namespace quorin::common {

// Sums and counts that the stages of a reception add up for its act. The
// stages that fill them declare their members here; the budget run keeps its
// own (BudgetTotals).
struct ActTotals {
    Money computedTotal; // costs of the ward stays the cost run wrote one by one

    // The reconciliation of each population half: what the hospital
    // submitted, the separately paid part of it, the invoice (submitted less
    // that part), and the computed sum of the half being reconciled.
    Money computedSum;
    Money computedLocal; // computedSum of the local half, kept for the final act
    Money submittedLocal;
    Money submittedInog;
    Money separatePartInog;
    Money invoiceLocal;
    Money invoiceInog;
    // The hospital's own figures of the local half, read from its workbooks
    // in the mode "Принять".
    Money workbookInvoiceSum; // invoiced sum, stored as SUM_SF
    int invoiceBedDays = 0;   // bed days of the invoice
    Money separatePartLocal;  // the separate invoice "_ON"

    void reset() { *this = ActTotals{}; }
};

// The act file of a run and what the act prints about it.
struct ActState {
    std::string actFileName;  // path of the act being written
    std::string actFilePath;  // the file the act viewer shows and FILE_OSH stores
    std::string actShortName; // bare name used when the act leaves the work folder

    // Versions printed by the version banner: "program/database".
    std::string fileVersions; // of the received registry
    std::string calcVersions; // of this calculation

    ActTotals actTotals;
};

} // namespace quorin::common
