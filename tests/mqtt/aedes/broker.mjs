// Aedes, an MQTT 3.1.1 broker other than Mosquitto, for the logger's tests:
//   node broker.mjs PORT [REFUSED]
// listens on 127.0.0.1:PORT; a publish whose "topic payload" matches the regular expression
// REFUSED is refused the way Aedes refuses one, by closing the publisher's connection without
// a word to it.
import { createServer } from 'node:net'
import { Aedes } from 'aedes'

const [port, refused] = process.argv.slice(2)
const refusedPattern = refused ? new RegExp(refused) : null
const broker = await Aedes.createBroker()
broker.authorizePublish = (client, packet, callback) => {
  const message = `${packet.topic} ${packet.payload}`
  if (refusedPattern && refusedPattern.test(message)) {
    console.error(`refused ${message}`)
    return callback(new Error('refused topic'))
  }
  callback(null)
}
createServer(broker.handle).listen(Number(port), '127.0.0.1', () => console.error(`listening on ${port}`))
