/*
 * Supplies compile-time Chinese docstrings for LumApi's constructor and its trading, query and
 * market-data methods, with no code or state. Each constant is a raw string literal, so quotes and
 * backslashes appear exactly as written. The argument names and defaults stated here are what
 * users see in help(), so renaming an argument or changing a default in a binding needs the
 * matching edit here. Many entries document the same optional trading_unit argument in the same
 * words.
 */
#pragma once

// Docstrings of LumApi's constructor and methods, kept in the layout of
// triple-quoted Python source (leading line break, six or eight blanks of
// indent). Methods without a docstring have no entry here.
namespace lumora2::lum_api_docs {

// account may be None, in which case an environment variable decides and the local simulated
// account is the default. auth is marked required, backtest mode requires a LumSim account, and
// web_gui accepts either True or an address string whose ip part may be left empty.
inline constexpr const char* kInit = R"(
      创建律摩2 接口实例.

      Args:
          account (None/LumSim/LumPaper/LumPaperStock/LumAccount/LumCtp/LumRohon): [可选]交易账号:
              * None: 账号将根据环境变量决定, 默认为 LumSim

              * LumSim: 使用 LumSim 本地模拟账户, 账户数据只保存在本地

              * LumPaper: 使用科凡期货模拟服务账户, 需要同时提供 auth 参数

              * LumPaperStock: 使用科凡股票模拟服务账户, 需要同时提供 auth 参数

              * LumAccount: 使用期货公司实盘账户, 通过科凡中继服务连接

              * LumCtp: 使用期货公司实盘账户, 直连期货公司的 CTP 交易前置

              * LumRohon: 使用融航资管柜台账户

          auth (LumAuth/str): [必填]用户权限认证对象, 即用户的科凡账户信息:
              * 例如 LumAuth("lumora2@example.com", "123456")

              * 科凡账户可以在科凡官网的账户页面注册

          debug(bool/str): [可选]是否将调试信息输出到指定文件, 默认值为 False.

          disable_print(bool): [可选]是否禁用打印调试信息, 默认值为 False.

          backtest (LumBacktest): [可选]进入回测模式, 回测时账户类型必须为 LumSim:
              * LumBacktest: 按照指定的时间段推进行情, K 线和 Tick 序列, 模拟真实的交易过程

          web_gui(bool/str): [可选]是否启用图形化界面功能, 默认不启用.
              * 启用图形化界面传入参数 web_gui=True 会在 http://127.0.0.1:9001 生成网页, 也可以直接设置本机 IP 和端口 web_gui=[ip]:port 为网页地址,
                ip 默认为 127.0.0.1, 参数示例: web_gui=":9876"

              * 注意: 要正确显示图形化界面, 策略需要不断调用 wait_update 函数, 推荐使用 Chrome 或 Firefox 浏览器

      Returns:
          LumApi: 返回律摩2 接口实例

      Example::

          # 使用实盘账户直连期货公司进行交易
          from lumora2 import *

          api = LumApi(LumAccount("H示例期货", "022631", "123456"), auth=LumAuth("lumora2@example.com", "123456"))

      )";

// close takes no arguments, so only a one-line description is given.
inline constexpr const char* kClose = R"(
      关闭律摩接口实例并释放相应资源.
      )";

// Orders go out immediately, not at the next wait_update. CLOSETODAY differs from CLOSE only on
// the exchanges the text names. Omitting limit_price gives a market order.
inline constexpr const char* kInsertOrder = R"(
      发送下单指令, 注意: 与 Lumora 不同, Lumora2 下单指令会立即发出, 无需等待用户调用 wait_update() 函数

      Args:
          symbol (str): 拟下单的合约代码 symbol, 格式为 交易所代码.交易所内的合约代码, 例如 SHFE.cu1801

          direction (str): "BUY" 或 "SELL"

          offset (str): "OPEN", "CLOSE" 或 "CLOSETODAY"
              * 上期所和上海能源中心分平今/平昨, 平今用 "CLOSETODAY", 平昨用 "CLOSE"

              * 其他交易所直接用 "CLOSE", 按照交易所的规则平仓

          volume (int): 下单交易数量, 期货为下单手数

          limit_price (float): [可选]下单价格, 默认市价单

          trading_unit (int): [可选]交易单元编号, 默认不使用交易单元

      Returns:
          Order: 返回一个委托单对象引用, 其内容将在 wait_update 时更新
      )";

// Unlike insert_order, this takes no offset or trading_unit, counts volume in shares, and returns
// a SecuritiesOrder.
inline constexpr const char* kInsertStockOrder = R"(
      股票委托下单

      Args:
          symbol (str): 拟下单的股票代码 symbol, 格式为 交易所代码.股票代码, 例如 SSE.600000

          direction (str): "BUY" 或 "SELL"

          volume (int): 下单股数

          limit_price (float): [可选]委托价格, 默认市价单

      Returns:
          SecuritiesOrder: 返回一个股票委托单对象引用, 其内容将在 wait_update 时更新
      )";

// The single argument accepts either an Order object or its order id string.
inline constexpr const char* kCancelOrder = R"(
      发送撤单指令, 注意: 与 Lumora 不同, Lumora2 下单指令会立即发出, 无需等待用户调用 wait_update() 函数

      Args:
          order_or_order_id (str/Order): 拟撤委托单或单号
      )";

// Lists the exchange prefixes a symbol may carry, including the two stock exchanges. It warns that
// quote fields read NaN or 0 until the first market-data packet arrives.
inline constexpr const char* kGetQuote = R"(
      获取指定合约的盘口行情

      Args:
          symbol (str): 指定合约代码, 格式为 交易所代码.交易所内的合约代码. 可用的交易所代码如下:
                       * CFFEX: 中金所

                       * SHFE: 上期所

                       * DCE: 大商所

                       * CZCE: 郑商所

                       * INE: 能源交易所(原油)

                       * SSE: 上交所

                       * SZSE: 深交所

      Returns:
          Quote: 返回一个盘口行情引用. 其内容将在 wait_update 时更新.
          注意: 在 LumApi 接收到第一个行情包之前, 其字段均为 NaN 或 0
      )";

// Only the optional trading_unit is documented; by default no trading unit is used.
inline constexpr const char* kGetAccount = R"(
      获取用户账户资金信息

      Args:
          trading_unit (int): [可选]交易单元编号, 默认不使用交易单元

      Returns:
          Account: 返回一个账户对象引用. 其内容将在 wait_update 时更新
      )";

// The return shape depends on order_id: given, it is a single Order; omitted, it is a dict-like
// collection keyed by order id.
inline constexpr const char* kGetOrder = R"(
      获取用户委托单信息

      Args:
          order_id (str): [可选]单号, 不填单号则返回所有委托单

          trading_unit (int): [可选]交易单元编号, 默认不使用交易单元

      Returns:
          当指定了 order_id 时, 返回一个委托单对象引用. 其内容将在 wait_update 时更新.

          不填 order_id 参数调用本函数, 将返回包含用户所有委托单的一个类似 dict 的集合,
          其中每个元素的 key 为委托单号, value 为 Order 对象
      )";

// Follows get_order: a single Trade for a trade_id, otherwise the current trading day's trades
// keyed by trade id.
inline constexpr const char* kGetTrade = R"(
      获取用户成交信息

      Args:
          trade_id (str): [可选]成交号, 不填成交号则返回当前交易日所有成交

          trading_unit (int): [可选]交易单元编号, 默认不使用交易单元

      Returns:
          当指定了 trade_id 时, 返回一个成交对象引用. 其内容将在 wait_update 时更新.

          不填 trade_id 参数调用本函数, 将返回包含用户当前交易日所有成交记录的一个类似 dict 的集合,
          其中每个元素的 key 为成交号, value 为 Trade 对象
      )";

// Follows get_order: a single Position for a symbol, otherwise all positions keyed by contract
// code.
inline constexpr const char* kGetPosition = R"(
      获取用户持仓信息

      Args:
          symbol (str): [可选]合约代码, 不填则返回所有持仓

          trading_unit (int): [可选]交易单元编号, 默认不使用交易单元

      Returns:
          当指定了 symbol 时, 返回一个持仓对象引用. 其内容将在 wait_update 时更新.

          不填 symbol 参数调用本函数, 将返回包含用户所有持仓的一个类似 dict 的集合,
          其中每个元素的 key 为合约代码, value 为 Position 对象
      )";

// deadline is an absolute time in seconds since the Unix epoch, not a duration. For example,
// time.time() + 5 waits at most five seconds and returns False if no update arrived. Without a
// deadline the wait is unbounded.
inline constexpr const char* kWaitUpdate = R"(
      等待业务数据更新.

      调用此函数将阻塞当前线程, 等待律摩2 接收到新的业务数据后返回.
      这是 LumApi 中最重要的一个函数, 每次调用 wait_update 都会更新账户状态,
      以及所有订阅的行情, Tick 序列和 K 线序列; 如果启动了调仓工具, 调仓工具也会运行一次.

      Args:
          deadline (float): [可选]指定截止时间, 自 unix epoch(1970-01-01 00:00:00 GMT) 以来的秒数(time.time()),
                            默认没有超时(无限等待)

      Returns:
          bool: 如果收到业务数据更新则返回 True, 如果到截止时间依然没有收到业务数据更新则返回 False
      )";

// key may be one field name or a list of names. A newly formed K-line marks every field of its
// last row as changed.
inline constexpr const char* kIsChanging = R"(
      判定 obj 最近是否有更新

      当业务数据更新导致 wait_update 返回后可以使用该函数判断本次业务数据更新是否包含特定 obj 或其中某个字段.

      关于判断 K 线更新的说明: 当生成新 K 线时, 其所有字段都算作有更新, 即此时 K 线 DataFrame 的
      最后一行的所有字段都被判定为有变化.

      Args:
          obj (any): 任意业务对象, 包括 get_quote 返回的 quote, get_kline_serial 返回的 k_serial,
                     get_account 返回的 account 等

          key (str/list of str): [可选]需要判断的字段, 默认不检查具体字段

      Returns:
          bool: 如果本次业务数据更新包含了待判定的数据则返回 True, 否则返回 False.
      )";

// data_length sets the number of rows in the returned DataFrame, up to the per-series cap stated
// in the text. datetime is given in nanoseconds since the epoch.
inline constexpr const char* kGetTickSerial = R"(
      获取tick序列数据

      请求指定合约的Tick序列数据. 序列数据会随着时间推进自动更新

      Args:
          symbol (str): 指定合约代码.

          data_length (int): 需要获取的序列长度. 每个序列最大支持请求 8964 个数据

      Returns:
          pandas.DataFrame: 本函数总是返回一个 pandas.DataFrame 实例. 行数=data_length, 包含以下列:

          * id: 12345 tick序列号
          * datetime: 1501074872000000000 (tick从交易所发出的时间(按北京时间), 自unix epoch(1970-01-01 00:00:00 GMT)以来的纳秒数)
          * last_price: 3887.0 (最新价)
          * average: 3820.0 (当日均价)
          * highest: 3897.0 (当日最高价)
          * lowest: 3806.0 (当日最低价)
          * ask_price1: 3886.0 (卖一价)
          * ask_volume1: 3 (卖一量)
          * bid_price1: 3881.0 (买一价)
          * bid_volume1: 18 (买一量)
          * volume: 7823 (当日成交量)
          * amount: 19237841.0 (成交额)
          * open_interest: 1941 (持仓量)
      )";

// Periods up to one day may be any length, but longer ones must be whole multiples of 86400. So
// 172800 is accepted for two-day bars, while 100000 is not.
inline constexpr const char* kGetKlineSerial = R"(
      获取指定时间段内的 K 线序列.

      Args:
          symbol (str): 指定合约代码, 只支持单个合约.

          duration_seconds (int): K 线数据周期, 以秒为单位. 例如: 1分钟线为 60, 1小时线为 3600, 日线为 86400.
                                  注意: 周期在日线以内时此参数可以任意填写, 在日线以上时只能是日线(86400)的整数倍

          data_length (int): 需要获取的序列长度. 每个序列最大支持请求 8964 个数据

      Returns:
          pandas.DataFrame: 本函数总是返回一个 pandas.DataFrame 实例. 行数=data_length, 包含以下列:

          * id: 1234 (k线序列号)
          * datetime: 1501080715000000000 (K线起点时间(按北京时间), 自unix epoch(1970-01-01 00:00:00 GMT)以来的纳秒数)
          * open: 51450.0 (K线起始时刻的最新价)
          * high: 51450.0 (K线时间范围内的最高价)
          * low: 51450.0 (K线时间范围内的最低价)
          * close: 51450.0 (K线结束时刻的最新价)
          * volume: 11 (K线时间范围内的成交量)
          * open_oi: 27354 (K线起始时刻的持仓量)
          * close_oi: 27355 (K线结束时刻的持仓量)
      )";

// Units that have only unfilled orders and no trades yet are left out of the list.
inline constexpr const char* kGetTradingUnit = R"(
      查询交易单元信息.

      Returns:
          list of int: 返回目前已存储数据的交易单元列表 (有未成交委托单但尚无成交的交易单元不计入)
      )";

// The default is 0. Omitting the argument, passing 0 or passing "ALL" all delete every unit's
// data, so deleting one unit requires its nonzero number.
inline constexpr const char* kDeleteTradingUnit = R"(
      删除本地存储的交易节点数据.

      Args:
          trading_unit (int/str): [可选]需要删除的交易单元编号. 注意: 默认值为 0, 不传参数、传入 0 或 "ALL" 都会删除所有交易单元的数据
      )";

// Every filter is optional. has_night has three values: None returns all products, True only those
// with night sessions, False only those without. product_id cannot filter stocks or options.
inline constexpr const char* kQueryQuotes = R"(
      根据相应的参数发送合约服务请求查询，并返回查询结果.

      Args:
          ins_class (str): [可选]合约类型
              * FUTURE: 期货
              * CONT: 主连
              * COMBINE: 组合
              * INDEX: 指数
              * OPTION: 期权
              * STOCK: 股票

          exchange_id (str): [可选]交易所
              * CFFEX: 中金所
              * SHFE: 上期所
              * DCE: 大商所
              * CZCE: 郑商所
              * INE: 能源交易所(原油)
              * SSE: 上交所
              * SZSE: 深交所

          product_id (str): [可选]品种 (股票, 期权不能通过 product_id 筛选查询)

          expired (bool): [可选]是否已下市

          has_night (bool): [可选]是否有夜盘, 默认 None
              * None: 不做区分, 有无夜盘的品种都返回
              * True: 只返回有夜盘的品种
              * False: 只返回没有夜盘的品种

      Returns:
          list: 符合筛选条件的合约代码的列表, 例如: ["SHFE.cu2012", "SHFE.cu2101", "SHFE.cu2102"]
      )";

// Takes the same filters as the general quote query, but lists only futures exchanges.
inline constexpr const char* kQueryContQuotes = R"(
      根据填写的参数筛选，返回主力连续合约对应的标的合约列表.

      Args:
          exchange_id (str): [可选]交易所
              * CFFEX: 中金所
              * SHFE: 上期所
              * DCE: 大商所
              * CZCE: 郑商所
              * INE: 能源交易所(原油)

          product_id (str): [可选]品种

          has_night (bool): [可选]是否有夜盘, 默认 None
              * None: 不做区分, 有无夜盘的品种都返回
              * True: 只返回有夜盘的品种
              * False: 只返回没有夜盘的品种

      Returns:
          list: 主力连续合约对应的标的合约代码的列表
      )";

// underlying_symbol is the only required filter. Setting has_A to None skips filtering on whether
// the option code contains A.
inline constexpr const char* kQueryOptions = R"(
      发送合约服务请求查询，查询符合条件的期权列表，并返回查询结果.

      Args:
          underlying_symbol (str): 标的合约

          option_class (str): [可选]期权类型
              * CALL: 看涨期权
              * PUT: 看跌期权

          exercise_year (int): [可选]最后行权日年份

          exercise_month (int): [可选]最后行权日月份

          strike_price (float): [可选]行权价格

          expired (bool): [可选]是否下市

          has_A (bool): [可选]是否含有A, 输入 None 时不做筛选
              * True: 只返回代码中含有A的期权
              * False: 只返回代码中不含A的期权

      Returns:
          list: 符合筛选条件的期权合约代码的列表, 例如: ["SHFE.cu2101C50000", "SHFE.cu2101P50000"]
      )";

// trade_status takes one of AUCTIONORDERING, CONTINOUS or NOTRADING, and orders placed during
// NOTRADING are rejected. The example loops on wait_update until auction ordering begins, places
// one order, then closes the api.
inline constexpr const char* kGetTradingStatus = R"(
      获取指定合约的交易状态

      Args:
          symbol (str): 合约代码

      Returns:
          TradingStatus: 返回指定合约交易状态的引用对象. 其内容将在 wait_update 时更新, trade_status 的值为以下之一:
              * AUCTIONORDERING: 集合竞价下单 (可以下单, 在集合竞价时撮合)
              * CONTINOUS: 连续交易 (主要交易时段)
              * NOTRADING: 非交易时段 (例如午间休市, 收盘后; 此时下单会被拒绝)

      Example::

          from lumora2 import *

          api = LumApi(account=LumCtp(td_url="tcp://127.0.0.1:41205", broker_id="H示例期货",
                                      app_id="client_app_1.0", auth_code="0000000000000000",
                                      user_name="022631", password="123456"),
                       auth=LumAuth("lumora2@example.com", "123456"))
          ts = api.get_trading_status("SHFE.cu2201")
          while True:
              api.wait_update()
              if ts.trade_status == "AUCTIONORDERING":
                  order = api.insert_order("SHFE.cu2201", "BUY", "OPEN", 1, 71400)
                  break
          api.close()
      )";

}  // namespace lumora2::lum_api_docs
