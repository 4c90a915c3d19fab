// Starting the HDLC controller, and the Action Request that makes it read its control block.
#pragma once

#include "core/state.h"

namespace ixora {

// IXORA_HDLC_BUSY while an earlier request is unanswered.
IxoraRc CheckHdlcBusy(int16_t board);

// Waits for the answer. IXORA_HDLC_BUSY if it is a refusal, or does not come; the request then stays pending.
IxoraRc IssueActionRequest(int16_t board);

// A reset of the controller makes it forget its pipes and its control block, and so must the host: nothing is
// sent or configured until IxoraHdlcInit starts the controller again, or a frame that the controller will
// never send would be reported sent. The rings stay where they are, so that frames received before the reset
// can still be read.
void ForgetHdlcPipes(int16_t board);

} // namespace ixora
