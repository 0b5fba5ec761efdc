/*
 * Gives Qt's type system the record names exactly as ApiClient's signals spell them.
 */
#include "core/records.h"

namespace vltqt {

void registerRecordMetaTypes() {
    qRegisterMetaType<Overview>("vltqt::Overview");
    qRegisterMetaType<TransactionDetail>("vltqt::TransactionDetail");
    qRegisterMetaType<MultiSigPreviewResult>("vltqt::MultiSigPreviewResult");
}

}  // namespace vltqt
