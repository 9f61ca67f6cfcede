/*
 * Holds the docstrings for the Python account and authentication classes and for the LumSim margin
 * and commission methods. Shared argument fragments are joined into the longer texts, so those
 * texts are std::string values built at static initialization, while texts with no fragment stay
 * constexpr character pointers. Being inline, each has one definition however many files include
 * the header. Each text opens with " \n" and ends with five spaces, and the texts built from
 * fragments keep that layout.
 */
#pragma once

// Docstrings of the account and authentication classes (on __init__) and of
// the LumSim methods.

#include <string>

namespace lumora2::account_docs {

// Ends with a newline and is always placed last in an Args list. It is shared by kLumAccount,
// kLumPaper, kLumPaperStock, kLumCtp and kLumRohon, so editing it changes all five texts.
inline constexpr const char* kDefaultTradingUnitArg =
    "        default_trading_unit (int): [可选] 默认交易单元, 如果指定该参数, "
    "后续下单查询等操作均视为对该交易单元的操作.\n";

// No fragment is joined here, so this text stays a literal and needs no construction at startup.
inline constexpr const char* kLumAuth =
    " \n"
    "      用户认证类, 使用科凡账户进行认证授权, 科凡账户可以通过 lumora2-users 命令"
    "进行注册、登录和管理.\n"
    "\n"
    "      Args:\n"
    "        user_name (str): [必填] 科凡账户，可以是 邮箱、用户名、手机号.\n"
    "\n"
    "        password (str): [必填] 科凡账户密码.\n"
    "\n"
    "      Returns:\n"
    "        返回当前认证实例\n"
    "\n"
    "      Example::\n"
    "\n"
    "        # 登录纸盘模拟\n"
    "        from lumora2 import LumApi, LumAuth, LumPaper\n"
    "\n"
    "        api = LumApi(LumPaper(), auth=LumAuth(\"科凡账户\", \"账户密码\"))\n"
    "        api.close()\n"
    "     ";

// The first literal is wrapped in std::string so the + that follows works; two character pointers
// cannot be added.
inline const std::string kLumAccount =
    std::string(
        " \n"
        "      律摩2实盘类,  通过中继服务器接入券商柜台.\n"
        "\n"
        "      Args:\n"
        "        broker_id (str): [必填] 期货公司, 支持的期货公司及其交易前置由经纪商信息服务"
        "(设置 LUMORA2_BROKER_URL) 提供.\n"
        "\n"
        "        account_id (str): [必填] 帐号.\n"
        "\n"
        "        password (str): [必填] 密码.\n"
        "\n") +
    kDefaultTradingUnitArg + "     ";

// The Args list of this text holds only the trading unit argument.
inline const std::string kLumPaper =
    std::string(
        " \n"
        "      律摩2 纸盘模拟交易类, 纸盘模拟账户与科凡账户相匹配, 该账户的信息在纸盘PC、"
        "纸盘App、律摩和律摩2不同产品之间也是同步的.\n"
        "\n"
        "      Args:\n") +
    kDefaultTradingUnitArg + "     ";

inline const std::string kLumPaperStock =
    std::string(
        " \n"
        "      律摩2 纸盘股票模拟交易类, 纸盘模拟账户与科凡账户相匹配\n"
        "\n"
        "      Args:\n") +
    kDefaultTradingUnitArg + "     ";

// The defaults stated here are text only; nothing in this file checks them against LumSim.
inline constexpr const char* kLumSim =
    " \n"
    "      律摩2模拟交易类.\n"
    "\n"
    "      该类实现了一个本地的模拟账户，并且在内部完成撮合交易，在回测模式下，"
    "只能使用 LumSim 账户来交易。\n"
    "\n"
    "      Args:\n"
    "        init_balance (float): [可选]初始资金, 默认为 1000 万\n"
    "\n"
    "        account_id (str): [可选]帐号, 默认为 LUMSIM\n"
    "     ";

// Ends with a blank line so the trading unit argument that follows reads as a separate entry. The
// join order in kLumCtp and kLumRohon sets the order of the Args list.
inline constexpr const char* kCounterArgs =
    "      Args:\n"
    "        td_url (str): [必填]CTP柜台地址.\n"
    "\n"
    "        broker_id (str): [必填]CTP交易前置的Broker ID, eg: 2020.\n"
    "\n"
    "        app_id (str): [必填]期货公司授权ID.\n"
    "\n"
    "        auth_code (str): [必填]期货公司授权码.\n"
    "\n"
    "        user_name (str): [必填]帐号.\n"
    "\n"
    "        password (str): [必填]密码.\n"
    "\n";

inline const std::string kLumCtp = std::string(
                                       " \n"
                                       "      律摩2 实盘(直连CTP)账户类.\n"
                                       "\n"
                                       "      创建律摩实盘(直连CTP)实例。\n"
                                       "\n") +
                                   kCounterArgs + kDefaultTradingUnitArg + "     ";

// The example is joined after the arguments, with a "\n" first to keep a blank line between them.
inline const std::string kLumRohon =
    std::string(
        " \n"
        "      律摩2 融航资管账户类.\n"
        "\n"
        "      创建融航资管账户实例。\n"
        "\n") +
    kCounterArgs + kDefaultTradingUnitArg +
    "\n"
    "      Example::\n"
    "\n"
    "        # 登录融航资管\n"
    "        from lumora2 import LumApi, LumAuth, LumRohon\n"
    "\n"
    "        account = LumRohon(td_url=\"tcp://127.0.0.1:20002\", broker_id=\"RohonDemo\",\n"
    "                           app_id=\"授权ID\", auth_code=\"授权码\",\n"
    "                           user_name=\"帐号\", password=\"密码\")\n"
    "        api = LumApi(account=account, auth=LumAuth(\"科凡账户\", \"账户密码\"))\n"
    "     ";

// Shared by the four margin and commission texts, each of which puts it first in its Args.
inline constexpr const char* kSymbolArg = "        symbol (str): 合约代码 (只支持期货合约)\n";

inline const std::string kSetMargin =
    std::string(
        " \n"
        "      设置指定合约模拟交易的每手保证金。\n"
        "\n"
        "      Args:\n") +
    kSymbolArg +
    "\n"
    "        margin (float): 每手保证金\n"
    "\n"
    "      Returns:\n"
    "        float: 设置的每手保证金\n"
    "\n"
    "      Example::\n"
    "\n"
    "        from lumora2 import LumApi, LumAuth, LumSim\n"
    "\n"
    "        sim = LumSim()\n"
    "        api = LumApi(sim, auth=LumAuth(\"科凡账户\", \"账户密码\"))\n"
    "        sim.set_margin(\"SHFE.cu2201\", 26000)\n"
    "        print(sim.get_margin(\"SHFE.cu2201\"))\n"
    "        api.close()\n"
    "     ";

// The getters' texts carry no example; the one in kSetMargin shows both set_margin and get_margin.
inline const std::string kGetMargin = std::string(
                                          " \n"
                                          "      获取指定合约模拟交易的每手保证金。\n"
                                          "\n"
                                          "      Args:\n") +
                                      kSymbolArg +
                                      "\n"
                                      "      Returns:\n"
                                      "        float: 返回合约模拟交易的每手保证金\n"
                                      "     ";

inline const std::string kSetCommission =
    std::string(
        " \n"
        "      设置指定合约模拟交易的每手手续费。\n"
        "\n"
        "      Args:\n") +
    kSymbolArg +
    "\n"
    "        commission (float): 每手手续费\n"
    "\n"
    "      Returns:\n"
    "        float: 设置的每手手续费\n"
    "\n"
    "      Example::\n"
    "\n"
    "        from lumora2 import LumApi, LumAuth, LumSim\n"
    "\n"
    "        sim = LumSim()\n"
    "        api = LumApi(sim, auth=LumAuth(\"科凡账户\", \"账户密码\"))\n"
    "        sim.set_commission(\"SHFE.cu2201\", 50)\n"
    "        print(sim.get_commission(\"SHFE.cu2201\"))\n"
    "        api.close()\n"
    "     ";

inline const std::string kGetCommission = std::string(
                                              " \n"
                                              "      获取指定合约模拟交易的每手手续费。\n"
                                              "\n"
                                              "      Args:\n") +
                                          kSymbolArg +
                                          "\n"
                                          "      Returns:\n"
                                          "        float: 返回合约模拟交易的每手手续费\n"
                                          "     ";

}  // namespace lumora2::account_docs
