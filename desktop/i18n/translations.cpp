#include "i18n/translations.h"

#include <array>

namespace vltqt {
namespace {

// Conventions of the Chinese column:
// - full-width punctuation (：，（）。？), with no blank next to it;
// - product words, the unit and technical tokens stay in Latin letters
//   (Veltrium, VLT, vltwallet, Qt, URI, PNG, P2SH, Hex, wallet.json, 3-of-5,
//   Coinbase), set off from Chinese text by one blank;
// - the same numbered placeholders as the key, each once, with a blank
//   between a placeholder and Chinese text because most values (paths,
//   addresses, amounts, ids) are Latin;
// - leading and trailing blanks and line breaks exactly as in the key, since
//   callers concatenate these texts (the transaction detail, the node line);
// - one term per concept: Passphrase is 口令, Pending 待确认, Spendable 可用,
//   Fee 手续费, Change 找零, TxID 交易哈希.
constexpr std::array kPairs = std::to_array<TranslationPair>({
    // Window title, sidebar, navigation list and the header subtitle of each
    // page.
    {"Veltrium Wallet", "Veltrium 钱包"},
    {"Welcome", "欢迎"},
    {"Overview", "概览"},
    {"Receive", "收款"},
    {"Send", "发送"},
    {"Transactions", "交易记录"},
    {"Multisig", "多重签名"},
    {"Settings", "设置"},
    {"Native desktop wallet for balances, transfers, receive addresses, and multisig.",
     "原生桌面钱包，管理余额、转账、收款地址和多重签名。"},
    {"Create a new wallet on this Mac, or restore an existing wallet.json to continue from another machine.",
     "在这台 Mac 上创建新钱包，或恢复已有的 wallet.json，继续使用另一台电脑上的钱包。"},
    {"Review wallet balances, node status, stored keys, and spendable outputs at a glance.",
     "钱包余额、节点状态、已存储的密钥和可用输出，一目了然。"},
    {"Generate fresh receive addresses, inspect public keys, and export QR codes for payments.",
     "生成新的收款地址，查看公钥，并导出收款二维码。"},
    {"Prepare a payment, choose fee and change behavior, then confirm before broadcasting.",
     "准备一笔付款，选择手续费和找零方式，确认后再广播。"},
    {"Search through transfers, coinbase rewards, and raw transaction details in one place.",
     "在同一页面中搜索转账、Coinbase 奖励和原始交易详情。"},
    {"Preview the project multisig address, export signer data, and save the final scripts.",
     "预览项目多重签名地址，导出签名者数据，并保存最终脚本。"},
    {"Switch language, review wallet information, and harden wallet security.",
     "切换语言，查看钱包信息，并加强钱包安全。"},

    // Status-bar messages of the main window.
    {"Native Qt wallet ready.", "原生 Qt 钱包已就绪。"},
    {"Wallet synced from %1", "钱包已从 %1 同步。"},
    {"Wallet created.", "钱包已创建。"},
    {"Wallet encrypted.", "钱包已加密。"},
    {"Wallet passphrase changed.", "钱包口令已更改。"},
    {"Wallet restored.", "钱包已恢复。"},
    {"New receive address created.", "已创建新的收款地址。"},
    {"Private key imported.", "私钥已导入。"},
    {"Transaction submitted: %1", "交易已提交：%1"},
    {"Local vltwallet service started.", "本地 vltwallet 服务已启动。"},
    {"Local vltwallet service stopped.", "本地 vltwallet 服务已停止。"},
    {"%1 failed: %2", "%1 失败：%2"},
    {"A local wallet already exists. Opened the current wallet instead.", "本地钱包已存在，已为你打开当前钱包。"},

    // Failure texts that replace raw service and network errors.
    {"A local wallet already exists.", "本地钱包已存在。"},
    {"A local wallet already exists at %1", "本地钱包已存在于 %1"},
    {"Unable to connect to the local wallet service.", "无法连接到本地钱包服务。"},
    {"Unable to resolve the wallet node address.", "无法解析钱包节点地址。"},
    {"The network request timed out.", "网络请求超时。"},

    // Operation titles, the %1 of "%1 failed: %2". Several are also the text
    // of the button that starts the operation.
    {"Wallet Sync", "钱包同步"},
    {"Transaction Detail", "交易详情"},
    {"Receive QR", "收款二维码"},
    {"Create Wallet", "创建钱包"},
    {"Encrypt Wallet", "加密钱包"},
    {"Change Passphrase", "更改口令"},
    {"Restore Wallet", "恢复钱包"},
    {"Create Address", "创建地址"},
    {"Import Key", "导入私钥"},
    {"Send Transaction", "发送交易"},
    {"Preview Multisig Address", "预览多重签名地址"},
    {"Local vltwallet Service", "本地 vltwallet 服务"},

    // Welcome page: create and restore groups, the open-file dialog and the
    // hint that depends on whether a wallet exists.
    {"Set up Veltrium Wallet", "开始使用 Veltrium 钱包"},
    {"Create New Wallet", "创建新钱包"},
    {"Passphrase", "口令"},
    {"Wallet Already Exists", "钱包已存在"},
    {"Restore Existing Wallet", "恢复已有钱包"},
    {"Load wallet.json From File", "从文件载入 wallet.json"},
    {"Paste wallet.json contents here", "在此粘贴 wallet.json 的内容"},
    {"Overwrite any existing local wallet and archive it first", "先归档再覆盖现有的本地钱包"},
    {"Open wallet.json", "打开 wallet.json"},
    // The filter keeps the dialog's syntax: name, pattern in ASCII
    // parentheses, ";;" between filters.
    {"JSON Files (*.json);;All Files (*)", "JSON 文件 (*.json);;所有文件 (*)"},
    {"A local wallet is already loaded from %1. Open Overview to use it, or restore another wallet with overwrite enabled.",
     "已从 %1 载入本地钱包。请前往“概览”使用该钱包，或勾选覆盖选项后恢复其他钱包。"},
    {"the current wallet folder", "当前钱包文件夹"},
    {"Create and restore", "创建与恢复"},

    // Overview page: metric cards, node and wallet-state words, the keys and
    // unspent-outputs tables.
    {"Wallet Overview", "钱包概览"},
    {"Total", "总额"},
    {"Spendable", "可用"},
    {"Immature", "未成熟"},
    {"Pending", "待确认"},
    {"Network", "网络"},
    {"Node", "节点"},
    {"Best Height", "最新高度"},
    // The card that shows Encrypted or Plaintext, hence a state word.
    {"Wallet", "钱包状态"},
    {"Online (%1 peers, mempool %2)", "在线（%1 个节点，内存池 %2）"},
    {"Offline", "离线"},
    {"Encrypted", "已加密"},
    {"Plaintext", "未加密"},
    {"Label", "标签"},
    {"Address", "地址"},
    {"Public Key", "公钥"},
    {"Value", "金额"},
    {"Height", "高度"},
    {"Type", "类型"},
    {"Status", "状态"},
    {"Coinbase", "Coinbase"},
    {"Transfer", "转账"},

    // Receive page: address details, clipboard and QR buttons, the new
    // address form and the QR save dialog. "Receive" is the group title here
    // and the navigation label above, with the same wording.
    {"Receive", "收款"},
    {"Receive URI", "收款 URI"},
    {"Copy Address", "复制地址"},
    {"Copy Public Key", "复制公钥"},
    {"Copy URI", "复制 URI"},
    {"Save QR PNG", "保存 PNG 二维码"},
    {"Create New Address", "创建新地址"},
    {"No QR image is available yet for the selected address.", "所选地址暂无二维码图片。"},
    {"Save Receive QR", "保存收款二维码"},
    {"Could not write QR image to %1", "无法将二维码图片写入 %1"},

    // Send page: the payment form, the hint box and the confirmation dialog.
    {"Send VLT", "发送 VLT"},
    {"Spendable balance will appear after wallet sync.", "钱包同步后将显示可用余额。"},
    {"Destination", "目标地址"},
    {"Amount", "金额"},
    {"Fee", "手续费"},
    {"Change Address", "找零地址"},
    {"Automatic wallet change address", "自动选择钱包找零地址"},
    {"Use Max Spendable", "使用最大可用金额"},
    {"Need a cleaner send flow?", "发送前先确认一下？"},
    {"Review the destination, fee, and change output before broadcasting.", "广播前请核对目标地址、手续费和找零输出。"},
    {"Coinbase rewards stay immature for a while before they become spendable.",
     "Coinbase 奖励需要经过一段时间成熟后才能使用。"},
    {"Destination and amount are required.", "目标地址和金额为必填项。"},
    {"Confirm Transaction", "确认交易"},
    {"Send %1 VLT\n\nTo: %2\nFee: %3 VLT\nChange: %4", "发送 %1 VLT\n\n目标：%2\n手续费：%3 VLT\n找零：%4"},
    {"Automatic", "自动"},

    // Transactions page: filter entries, search, table headers and words,
    // and the pieces of the detail text, which the page concatenates.
    {"Filter", "筛选"},
    {"All", "全部"},
    {"Received", "收入"},
    {"Sent", "支出"},
    {"Search txid or address", "搜索交易哈希或地址"},
    {"Direction", "方向"},
    {"Addresses", "地址"},
    {"Confirmed", "已确认"},
    {"Incoming", "转入"},
    {"Outgoing", "转出"},
    {"Select a transaction to inspect details.", "选择一笔交易即可查看详情。"},
    {"TxID: %1\n", "交易哈希：%1\n"},
    {"Confirmations: %1\n", "确认数：%1\n"},
    {"Net: %1 VLT\n\n", "净额：%1 VLT\n\n"},
    {"Inputs:\n", "输入：\n"},
    {"\nOutputs:\n", "\n输出：\n"},
    {"spent", "已花费"},
    {"unspent", "未花费"},

    // Multisig page: signer export, the 3-of-5 preview form and the two save
    // dialogs.
    {"Local Signer Export", "本地签名者数据"},
    {"Export local signer data and preview the final 3-of-5 address before mainnet launch.",
     "在主网上线前导出本地签名者数据，并预览最终的 3-of-5 地址。"},
    {"Copy Export", "复制导出内容"},
    {"Save Export", "保存导出内容"},
    {"Use Local Pubkeys In Preview", "将本地公钥填入预览"},
    {"3-of-5 Preview", "3-of-5 预览"},
    {"Required", "所需签名数"},
    {"Public Keys", "公钥列表"},
    {"Script Hash", "脚本哈希"},
    {"Redeem Script", "赎回脚本"},
    {"P2SH Script", "P2SH 脚本"},
    {"Copy Scripts", "复制脚本"},
    {"Save Result", "保存结果"},
    {"Save Local Multisig Export", "保存本地多重签名导出文件"},
    {"Could not write signer export to %1", "无法将签名者数据写入 %1"},
    {"Generate a multisig preview first.", "请先生成多重签名预览。"},
    {"Save Multisig Preview", "保存多重签名预览"},
    {"Could not write multisig preview to %1", "无法将多重签名预览写入 %1"},

    // Settings page: wallet details, language, security and key import
    // forms, archived backups.
    {"Wallet Details", "钱包详情"},
    {"Wallet Version", "钱包版本"},
    {"Wallet Path", "钱包路径"},
    {"Wallet State", "钱包状态"},
    {"Open Wallet File", "打开钱包文件"},
    {"Open Backup Folder", "打开备份文件夹"},
    {"No wallet created yet", "尚未创建钱包"},
    // "Ready" is the state of an unencrypted wallet, read as spendable.
    {"Ready", "可用"},
    {"%1 at height %2 (%3 peers, mempool %4)", "%1，高度 %2（%3 个节点，内存池 %4）"},
    // Appended to the node line after the service's own (English) error.
    {" - %1", " - %1"},
    {"Appearance", "外观"},
    {"Choose how the wallet interface is displayed on this computer.", "选择钱包界面在这台电脑上的显示方式。"},
    {"Language", "语言"},
    {"Wallet Security", "钱包安全"},
    {"New Passphrase", "新口令"},
    {"Current Passphrase", "当前口令"},
    {"Replacement Passphrase", "更换后的口令"},
    {"Import Private Key", "导入私钥"},
    {"Private Key Hex", "私钥 Hex"},
    {"Archived Backups", "已归档备份"},
    // A backup's name and size; Chinese drops the two blanks before the
    // full-width parenthesis.
    {"%1  (%2 bytes)", "%1（%2 字节）"},

    // Language names, the entries of the language selector.
    {"English", "英文"},
    {"Simplified Chinese", "简体中文"},
});

QMap<QString, QString> buildTable() {
    QMap<QString, QString> table;
    for (const TranslationPair& pair : kPairs) {
        const QString english = QString::fromUtf8(pair.english);
        const QString chinese = QString::fromUtf8(pair.chinese);
        // A key listed twice must read the same both times, or which wording
        // wins would depend on the order of the list.
        Q_ASSERT(!table.contains(english) || table.value(english) == chinese);
        table.insert(english, chinese);
    }
    return table;
}

}  // namespace

std::span<const TranslationPair> translationPairs() {
    return kPairs;
}

const QMap<QString, QString>& translationTable() {
    static const QMap<QString, QString> table = buildTable();
    return table;
}

}  // namespace vltqt
