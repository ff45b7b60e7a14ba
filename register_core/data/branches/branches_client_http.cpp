/*
 * Asks the sync server for branches, active registers and a branch's sales, one GET each through a
 * shared requester, and returns the parsed values without storing them.
 */
#include "branches_client_http.h"

#include <QUrl>

BranchesClientHttp::BranchesClientHttp(SyncServerAddress address, QString token, TimerFactory &timers)
    : _requests(std::move(address), std::move(token), timers)
{
}

QCoro::Task<std::vector<Branch>> BranchesClientHttp::fetch()
{
    const Json reply =
        co_await _requests.requestJson("GET", QStringLiteral("/sync/branches"), {}, std::nullopt);
    std::vector<Branch> branches;
    for (const Json &branch : jsonArray(reply, "branches")) {
        branches.push_back(Branch::fromJson(branch));
    }
    co_return branches;
}

QCoro::Task<int> BranchesClientHttp::fetchActiveRegisters()
{
    const Json reply = co_await _requests.requestJson("GET", QStringLiteral("/sync/peers"), {}, std::nullopt);
    co_return static_cast<int>(jsonTruncated(reply, "activeRegistersInBranch"));
}

QCoro::Task<std::vector<Json>> BranchesClientHttp::fetchBranchSales(QString branchId)
{
    // Encoding keeps the id a single parameter: "a&b" is sent as "a%26b" instead of starting a
    // second one.
    const QByteArray query = QByteArrayLiteral("branchId=") + QUrl::toPercentEncoding(branchId);
    const Json reply =
        co_await _requests.requestJson("GET", QStringLiteral("/sync/branch-sales"), query, std::nullopt);
    const Json &sales = jsonArray(reply, "sales");
    // The elements are copied out because the reply ends with this coroutine.
    co_return std::vector<Json>(sales.begin(), sales.end());
}
