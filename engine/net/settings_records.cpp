// How settings files spell the net records: the keys, and timeouts in whole milliseconds.
#include "engine/core/describer_impl.hpp"
#include "engine/core/field_codec.hpp"
#include "engine/net/mail_account.hpp"
#include "engine/net/transfer_limits.hpp"

#include <chrono>

namespace zc {

// An int of milliseconds in the file: far more than any timeout needs.
template <> struct Codec<std::chrono::milliseconds> : PlainCodec<std::chrono::milliseconds> {
  static void load(std::chrono::milliseconds& v, const Json& j, LoadContext&) {
    v = std::chrono::milliseconds(integer_from<int>(j));
  }
  static Json dump(const std::chrono::milliseconds& v) { return v.count(); }
};

namespace net {

using std::chrono::milliseconds;

void TransferLimits::describe(Describer<TransferLimits>& d) {
  d.field("connectTimeoutMs", &TransferLimits::connect_timeout)
      .field("totalTimeoutMs", &TransferLimits::total_timeout)
      .field("maxResponseBytes", &TransferLimits::max_response_bytes);
}

void MailAccount::describe(Describer<MailAccount>& d) {
  d.field("host", &MailAccount::host)
      .field("port", &MailAccount::port)
      .field("username", &MailAccount::username)
      .field("password", &MailAccount::password)
      .field("from", &MailAccount::from)
      .field("relayUrl", &MailAccount::relay_url)
      .field("feedbackTo", &MailAccount::feedback_to)
      // The limits' members, named as members of the account.
      .field<milliseconds>("connectTimeoutMs", &MailAccount::connect_timeout)
      .field<milliseconds>("totalTimeoutMs", &MailAccount::total_timeout);
}

} // namespace net
} // namespace zc
