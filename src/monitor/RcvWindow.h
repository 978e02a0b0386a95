#pragma once

namespace tallomir {

/// The samples of the received-bytes counter over the last minutes (placeholder).
class TRcvWindow {};

} // namespace tallomir
