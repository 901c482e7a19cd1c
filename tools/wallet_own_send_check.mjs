// Dev-only: signs the own wallet's test send (0.5 MON on Monad testnet from
// index 1 of the development words) with ethers, to check the wallet's
// encoder against a second one. Prints the JSON fixture the wallet tests read.
//
//   npm install --prefix /tmp/wallet_ethers ethers@6
//   NODE_PATH=/tmp/wallet_ethers/node_modules node tools/wallet_own_send_check.mjs \
//     > quorvel_messaging/tests/wallet/fixtures/own_send_fixture.json
import { createRequire } from "node:module";
const require = createRequire(import.meta.url);
const { HDNodeWallet, Mnemonic, Transaction, keccak256, parseEther, parseUnits } = require("ethers");

const words = "test test test test test test test test test test test junk";
const wallet = HDNodeWallet.fromMnemonic(Mnemonic.fromPhrase(words), "m/44'/60'/0'/0/1");
const base = parseUnits("50", "gwei");
const priority = parseUnits("2", "gwei");
const tx = Transaction.from({
  type: 2,
  chainId: 10143,
  nonce: 3,
  maxPriorityFeePerGas: priority,
  maxFeePerGas: 2n * base + priority,
  gasLimit: 21000,
  to: "0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC",
  value: parseEther("0.5"),
  data: "0x",
  accessList: [],
});
tx.signature = wallet.signingKey.sign(tx.unsignedHash);
const raw = tx.serialized;
const back = Transaction.from(raw);
console.log(JSON.stringify({ from: back.from, raw, hash: keccak256(raw), type: back.type, chainId: Number(back.chainId) }, null, 2));
