/*
 * Supplies the Chinese docstring text of the market-maker and target-position extension classes as
 * compile-time constants, with no code or state. The market-maker entries are built from adjacent
 * ordinary literals, which the compiler joins into one string, while the target-position entries
 * are raw literals. Both kinds open with a line break and indent their body, so help() dedents
 * them like triple-quoted Python docstrings. The argument names and defaults written here are what
 * users read, so they must change together with the arguments the bindings accept.
 */
#pragma once

// Docstrings of LumMarketMaker and TargetPosTask.

namespace lumora2::extension_docs {

// Documents the two required constructor arguments: the LumApi instance the strategy works through
// and the symbol it quotes. The text ends on a line of blanks, which dedenting drops.
inline constexpr const char* kMarketMakerInit =
    " \n"
    "      律摩期货做市商策略模板.\n"
    "\n"
    "      创建做市商策略实例.\n"
    "\n"
    "      Args:\n"
    "        api (LumApi):      [必选] LumApi实例，该做市商策略依托于指定api实例\n"
    "        symbol (str):     [必选] 做市标的合约\n"
    "     ";

// Describes the three states NOT_RUNNING, RUNNING and PAUSE, lists the conditions that can cause a
// pause, and points readers to status_msg for the actual reason.
inline constexpr const char* kMarketMakerStatus =
    " \n"
    "      当前做市策略的运行状态. \n"
    "\n"
    "      * **NOT_RUNNING**: 策略未运行\n"
    "      * **RUNNING**: 策略运行中\n"
    "      * **PAUSE**: 策略暂停, 暂停的原因可能是:\n"
    "\n"
    "        * 做市报单成交, 暂停 N 秒 (参见 pause_seconds_when_trade)\n"
    "        * 单边行情\n"
    "        * 盘口价差超过阈值\n"
    "        * 价格接近涨跌停板\n"
    "        * 净持仓超过阈值\n"
    "        * 平仓亏损超过阈值\n"
    "        * 不在做市时间段内\n"
    "\n"
    "      具体原因可以通过 status_msg 获取.";

// A single sentence, kept in the same leading blank-and-newline layout as its neighbours.
inline constexpr const char* kMarketMakerStatusMsg =
    " \n"
    "      获取当前做市策略的运行状态信息.\n"
    "     ";

// The one argument, reason, is optional; the text says stopping also cancels the strategy's
// resting orders.
inline constexpr const char* kMarketMakerCancel =
    " \n"
    "      停止做市商策略的运行.\n"
    "\n"
    "      停止做市商策略并对挂单进行撤单. \n"
    "\n"
    "      Args:\n"
    "        reason (str):     [可选] 做市商策略停止原因\n"
    "\n"
    "     ";

// New settings take effect in the next wait_update call. Spreads, limits and price adjustments are
// counted in minimum price ticks, so quote_spread=2 quotes two ticks apart. Only quote_spread,
// quote_volume and time_range are marked required, and each optional entry states its default,
// such as spread_limit 100 ticks.
inline constexpr const char* kSetMarketMaker =
    " \n"
    "      设置做市报价参数.\n"
    "\n"
    "      动态设置做市商参数, 设置完成后的策略将在下一次的 wait_update() 中被执行. \n"
    "\n"
    "      Args:\n"
    "        quote_spread (int):      [必填] 报价价差, 单位为最小变动价位\n"
    "        quote_volume (int):      [必填] 双边各自挂单的报价手数\n"
    "        quote_spread_2 (int):    [可选] 第二档报价价差, 默认为 0\n"
    "        quote_volume_2 (int):    [可选] 第二档报价手数, 默认为 0\n"
    "        min_position_volume (int):  [可选] 最小持仓手数, 默认为 0\n"
    "        bid_min_volume (int):    [可选] 买一量小于该值时, 买报价后退一个价位, "
    "默认为 0 (不启用)\n"
    "        ask_min_volume (int):    [可选] 卖一量小于该值时, 卖报价后退一个价位, "
    "默认为 0 (不启用)\n"
    "        use_quote_command (bool):  [可选] 是否使用交易所做市报价指令, 默认为 False\n"
    "        spread_limit (int):      [可选] 盘口价差超过该值 (最小变动价位) 时暂停做市, "
    "默认为 100\n"
    "        price_limit (int):       [可选] 价格距涨跌停板小于该值 (最小变动价位) 时暂停做市, "
    "默认为 1\n"
    "        time_range (list):       [必填] 做市时间段, 例如 [('091000', '101000'), "
    "('103500', '112500'), ('210000', '250000')...]\n"
    "        net_position_limit (int):  [可选] 净持仓超过该值 (手) 时暂停做市, 默认为 100\n"
    "        close_profit_limit (float):  [可选] 当日平仓亏损超过该值时暂停做市, "
    "默认为 10000\n"
    "        pause_seconds_when_trade (float):  [可选] 任一报单成交后撤销全部报价并等待的秒数, "
    "默认为 0 (不撤销报价)\n"
    "        run_hedge (bool):        [可选] 报价成交后是否发出对冲单, 默认为 False\n"
    "        hedge_instrument_id (str):  [可选] 对冲合约, 默认为做市标的合约\n"
    "        hedge_order_max_price_adjust (int):  [可选] 对冲单价格调整的最小变动价位数: "
    "0 为成交价, 正数向易成交方向调整, 负数向难成交方向调整\n"
    "     ";

// price chooses ACTIVE, which crosses to the opposite best price, or PASSIVE, which joins its own
// side; ACTIVE is the default. offset_priority is a string of close-yesterday, close-today and
// open markers, where a comma means wait for the earlier step. The example shows a function of
// direction that falls back to last_price when its result is NaN, tested by price != price.
inline constexpr const char* kTargetPosTaskInit = R"(
      律摩2 目标持仓 task, 该 task 可以将指定合约调整到目标头寸.

      创建目标持仓task实例，负责调整归属于该task的持仓 (默认为整个账户的该合约净持仓).

      Args:
          api (LumApi): LumApi实例，该task依托于指定api下单/撤单

          symbol (str): 负责调整的合约代码

          price (str): [可选]下单方式, 默认为 "ACTIVE"
              * "ACTIVE": 对价下单，在持仓调整过程中，若下单方向为买，对价为卖一价；若下单方向为卖，对价为买一价。
              * "PASSIVE": 排队价下单，在持仓调整过程中，若下单方向为买，对价为买一价；若下单方向为卖，对价为卖一价。

          offset_priority (str): [可选]开平仓顺序，昨=平昨仓，今=平今仓，开=开仓，逗号=等待之前操作完成

          trading_unit (int): [可选] 交易单元编号

      Example::

          from lumora2 import LumApi, TargetPosTask

          api = LumApi(auth="user,password")
          quote = api.get_quote("SHFE.cu2201")

          def get_price(direction):
              if direction == "BUY":
                  price = quote.bid_price1 + quote.price_tick
              else:
                  price = quote.ask_price1 - quote.price_tick
              if price != price:  # NaN
                  price = quote.last_price
              return price

          target_pos = TargetPosTask(api, "SHFE.cu2201", price=get_price)
          while True:
              api.wait_update()
              target_pos.set_target_volume(5)
      )";

// The sign of volume sets the side: 5 targets five long lots, -3 three short lots, and 0 a flat
// position.
inline constexpr const char* kSetTargetVolume = R"(
      设置目标持仓手数.

      创建律摩实盘实例。

      Args:
          volume (int): 目标持仓手数，正数表示多头，负数表示空头，0表示空仓
      )";

}  // namespace lumora2::extension_docs
