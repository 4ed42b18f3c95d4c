#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace tevu::website {

// A page of the product's website (websiteBaseURL of the services file) by its path ("/docs",
// "/signin", "/"); none while no website is configured or its address is not a web address.
std::optional<QUrl> page(const QString& path);
// A "mailto:" link to the support mailbox (support@ the website's host); none without a website.
std::optional<QUrl> supportMail();
// Opens a page or link in the user's browser or mail program; nothing happens without one.
void open(const std::optional<QUrl>& url);

}  // namespace tevu::website
