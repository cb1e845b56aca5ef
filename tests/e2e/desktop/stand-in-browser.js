// Stands in for the system browser in the desktop sign-in tests (the test registers it as the
// handler of http addresses, so `xdg-open` starts it): signs the person in on the account site,
// approves the device and follows the redirect to the app's loopback listener. Settings come
// from the environment: ELVO_BROWSER_USER, ELVO_BROWSER_PASSWORD, ELVO_BROWSER_STATE ("keep",
// "foreign" to hand back another attempt's state, or "hold": the page is left open for the person
// to finish later, which the test does with `approveDevice`) and ELVO_BROWSER_LOG (a file that
// gets one JSON line of what happened).
import { appendFileSync } from 'node:fs';
import { approveDevice } from '../lib/account-site.js';

const address = new URL(process.argv[2]);
const record = { opened: address.href };
if (process.env.ELVO_BROWSER_STATE !== 'hold') {
  try {
    const back = await approveDevice(address, {
      name: process.env.ELVO_BROWSER_USER,
      password: process.env.ELVO_BROWSER_PASSWORD,
    });
    if (process.env.ELVO_BROWSER_STATE === 'foreign') back.searchParams.set('state', 'not-the-state-the-app-sent');
    record.callback = back.href;
    const answer = await fetch(back);
    record.status = answer.status;
    record.page = await answer.text();
  } catch (error) {
    record.error = String(error?.stack ?? error);
  }
}
appendFileSync(process.env.ELVO_BROWSER_LOG, `${JSON.stringify(record)}\n`);
