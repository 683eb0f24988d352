// The player's string table: the texts of the options pop-up and the address
// of the product's download page, by their resource numbers.
// Thread contract: constants only.
#pragma once

namespace PlayerStrings {

inline constexpr int kIdsStayOnTop = 7;
inline constexpr int kIdsDownload = 10;
inline constexpr int kIdsDone = 11;
inline constexpr int kIdsDownloadPage = 12;

inline constexpr char kStayOnTop[] = "Stay On Top";
inline constexpr char kDownload[] = "Download...";
inline constexpr char kDone[] = "Done";
// A deployment setting: where the player sends people for the product.
inline constexpr char kDownloadPage[] = "https://tunebox.example.org/download/";

}  // namespace PlayerStrings
